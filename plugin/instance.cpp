// The one place that joins the engine and its window.
#include "plugin/instance.h"

#include "editor/gravelin3_editor.h"
#include "engine/korvane.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback audioMaster) {
    auto* effect = new Korvane(audioMaster);
    // The editor hands itself to the effect, which owns it from here on.
    effect->m_editor = new Gravelin3Editor(effect);
    return effect;
}
