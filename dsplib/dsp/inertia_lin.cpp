/*
 * Gives the linear glide's virtual destructor its single out-of-line definition.
 */
#include "dsplib/dsp/inertia_lin.h"

namespace ohm::dsp {

InertiaLin::~InertiaLin() = default;

} // namespace ohm::dsp
