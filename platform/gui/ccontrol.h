// Controls: views with a value, a tag and a listener that hears of changes
// made by the user.
#pragma once

#include "platform/gui/control_listener.h"
#include "platform/gui/cview.h"

namespace VSTGUI {

class CControl : public CView {
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
    CControl(const CControl& other);
    ~CControl() override;

    // Stores the value (clamped to min .. max) and nothing else: no listener
    // call, no redraw (callers mark the control dirty where they need it).
    virtual void setValue(float value);
    virtual float getValue() const { return m_value.load(std::memory_order_relaxed); }
    virtual void setValueNormalized(float normalized);
    virtual float getValueNormalized() const;
    virtual void setMin(float value) { m_min = value; }
    virtual float getMin() const { return m_min; }
    virtual void setMax(float value) { m_max = value; }
    virtual float getMax() const { return m_max; }
    virtual void setDefaultValue(float value) { m_default = value; }
    virtual float getDefaultValue() const { return m_default; }
    float getOldValue() const { return m_oldValue; }
    void setOldValue(float value) { m_oldValue = value; }
    // Clamps the value into min .. max.
    virtual void bounceValue();

    virtual void setTag(int32_t tag) { m_tag = tag; }
    int32_t getTag() const { return m_tag; }
    virtual void setListener(IControlListener* listener) { m_listener = listener; }
    IControlListener* getListener() const { return m_listener; }

    // Tells the listener (valueChanged(this)) that the user changed the value.
    virtual void valueChanged();
    // Edit gestures: the listener's controlBeginEdit/EndEdit and the editor
    // interface's beginEdit/endEdit with the tag (a host hears them as
    // audioMasterBeginEdit/EndEdit). Nested calls are counted; only the
    // outermost pair reaches the editor.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return m_editing > 0; }

    // Draws the background bitmap at the control's rectangle.
    void draw(CDrawContext* context) override;
    // Ends an edit gesture still open, then detaches.
    bool removed(CView* parent) override;

    CLASS_METHODS(CControl, CView)

protected:
    IControlListener* m_listener;
    int32_t m_tag;
    // Atomic: engine-side setters store it while the UI thread reads it.
    std::atomic<float> m_value{0.f};
    float m_oldValue = 1.f;
    float m_min = 0.f;
    float m_max = 1.f;
    float m_default = 0.5f;
    int32_t m_editing = 0;
};

} // namespace VSTGUI
