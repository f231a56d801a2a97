// The root of every kit object: reference counting, messages and the type
// test by class name.
#pragma once

#include "platform/gui/basics.h"

#include <atomic>
#include <cstring>

namespace VSTGUI {

// A new object holds one reference, its creator's. forget() drops one and
// deletes the object when none is left; remember() adds one.
class CBaseObject {
public:
    CBaseObject();
    // A copy starts with one reference of its own.
    CBaseObject(const CBaseObject&);
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject();

    virtual void forget();
    virtual void remember();
    int32_t getNbReference() const { return m_references.load(std::memory_order_relaxed); }

    virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message);

    // True for this class's own name and for the names of the classes it
    // chains to; every class answers "CBaseObject".
    virtual bool isTypeOf(IdStringPtr name) const { return name && std::strcmp(name, "CBaseObject") == 0; }
    virtual IdStringPtr getClassName() const { return "CBaseObject"; }
    // A new object like this one, holding one reference; null where a class
    // cannot be copied.
    virtual CBaseObject* newCopy() const { return nullptr; }

    // Kit objects alive in the process (leak tests).
    static int64_t liveObjects();

private:
    std::atomic<int32_t> m_references{1};
};

} // namespace VSTGUI

// Inside a class body: the type test answering `name` and then what `parent`
// answers, the class name, and the copy through the copy constructor. A
// control that answers only its own name and "CBaseObject" passes
// CBaseObject as the parent.
#define CLASS_METHODS(name, parent)                                                                                    \
    bool isTypeOf(VSTGUI::IdStringPtr s) const override {                                                              \
        return (s && std::strcmp(s, #name) == 0) || parent::isTypeOf(s);                                               \
    }                                                                                                                  \
    VSTGUI::IdStringPtr getClassName() const override {                                                                \
        return #name;                                                                                                  \
    }                                                                                                                  \
    name* newCopy() const override {                                                                                   \
        return new name(*this);                                                                                        \
    }

// The same without a copy, for classes that cannot be copied.
#define CLASS_METHODS_NOCOPY(name, parent)                                                                             \
    bool isTypeOf(VSTGUI::IdStringPtr s) const override {                                                              \
        return (s && std::strcmp(s, #name) == 0) || parent::isTypeOf(s);                                               \
    }                                                                                                                  \
    VSTGUI::IdStringPtr getClassName() const override {                                                                \
        return #name;                                                                                                  \
    }
