#pragma once

#include <QIcon>

namespace tavlo {

// The program's icons, drawn in code: the application icon and the 16 x 15 toolbar buttons.
QIcon AppIcon();
// The toolbar icon of command `id` (a CommandId); an empty icon for other commands.
QIcon CommandIcon(int id);

}  // namespace tavlo
