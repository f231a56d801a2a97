/*
 * Collects the images of all five groups into one list for main().
 */
#include "resources/artwork/images.h"

namespace artwork {

std::vector<Image> allImages() {
    std::vector<Image> out;
    addPanels(out);
    addKnobs(out);
    addButtons(out);
    addSelector(out);
    addKeyboard(out);
    return out;
}

} // namespace artwork
