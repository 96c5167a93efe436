#pragma once

// The editor's widget toolkit in one include.
#include "editor/ui/Colours.h"
#include "editor/ui/Dialog.h"
#include "editor/ui/FlatButton.h"
#include "editor/ui/Font.h"
#include "editor/ui/Icon.h"
#include "editor/ui/IconButton.h"
#include "editor/ui/Look.h"
#include "editor/ui/Overlay.h"
#include "editor/ui/Style.h"
#include "editor/ui/TextTab.h"
