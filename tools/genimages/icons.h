// Icons: a glyph in one of the button looks and states, and the files of an icon and its hover twin.
#pragma once

#include "glyphs.h"

#include <QImage>
#include <QString>

namespace genimages {

enum class Look {
    Plain,   // blue-grey glyph; hover/pressed: white glyph on a blue disc
    Accent,  // blue glyph; hover/pressed: white glyph on a blue disc
    Danger,  // red glyph; hover/pressed: white glyph on a red disc
    Dark,    // white glyph on a dark translucent disc (over photographs); hover: blue disc
    Tile,    // blue glyph on a white tile (tool strips over slides)
    Disc     // white glyph on a blue disc in every state
};

enum class State { Normal, Hover, Pressed };

QImage iconImage(int size, const Glyph &g, Look look, State st, qreal glyphScale = 0.74);
void icon(const QString &rel, int size, const Glyph &g, Look look, State st = State::Normal, qreal scale = 0.74);

// Writes the normal picture and its hover/pressed twin (suffixes chosen by the caller).
void iconPair(const QString &normal, const QString &hover, int size, const Glyph &g, Look look, qreal scale = 0.74);

} // namespace genimages
