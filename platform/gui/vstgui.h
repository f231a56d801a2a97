// The whole GUI kit.
#pragma once

#include "platform/gui/aeffguieditor.h"
#include "platform/gui/basics.h"
#include "platform/gui/cbaseobject.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/ccontrol.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cfileselector.h"
#include "platform/gui/cfont.h"
#include "platform/gui/cframe.h"
#include "platform/gui/cgraphicspath.h"
#include "platform/gui/coptionmenu.h"
#include "platform/gui/ctextlabel.h"
#include "platform/gui/cview.h"
#include "platform/gui/cviewcontainer.h"
#include "platform/gui/cvstguitimer.h"
