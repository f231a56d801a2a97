// The plug-in's one exported symbol.
#include "plugin/instance.h"

// Returns null when the callback is null or answers the version query with 0; otherwise returns
// the record embedded in the new effect.
extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::HostCallback audioMaster) {
    if (!audioMaster || audioMaster(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    vst2::AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}
