// The plug-in as a host gets it: the engine with its window.
#pragma once

#include "platform/vst2/audioeffect.h"

// The factory the entry point calls (instance.cpp).
vst2::AudioEffect* createEffectInstance(vst2::HostCallback audioMaster);
