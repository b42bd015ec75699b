// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's menu bar: File, Source, View and Help with their shortcuts, each
// action a call of the window's own (the texts are the window's, for its translation).
#pragma once

class StationWindow;

namespace StationMenus {

void build(StationWindow *window);

} // namespace StationMenus
