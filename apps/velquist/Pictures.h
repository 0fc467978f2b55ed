// The program's pictures, drawn rather than stored: result marks, flags, the program picture and the
// dialog pictures.
#pragma once

#include <QPixmap>

namespace velquist {

// kind: 0 accepted (green mark), 1 rejected (red), 2 warning (yellow).
QPixmap ResultPicture(int kind, int size);
// The flag of language id 1 to 8; an empty picture for other ids.
QPixmap FlagPicture(int language, int width, int height);
QPixmap ProgramPicture(int size);
// Dialog types 0 warning, 1 error, 2 information, 3 confirmation; an empty picture for others.
QPixmap DialogPicture(int type, int size);

} // namespace velquist
