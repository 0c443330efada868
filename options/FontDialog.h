#pragma once
// The caption font's dialog: Qt's font chooser, inside a dialog of ours that
// adds the colour list the platform's font dialog offers.

#include <QFont>

#include "UnitScreenSaverFile.h"

class QWidget;

// The caption font back from the font chosen in the font dialog: the face,
// size and style the user changed from what the dialog offered are taken
// from chosen, the rest (and the character set, which Qt fonts do not carry)
// stay as in previous.
TFont FromQFont(const QFont& chosen, const QFont& offered, TColor color, const TFont& previous);

// The font dialog with effects (underline, strikeout, colour); true when the
// user confirmed, and then font holds the choice.
bool RunFontDialog(QWidget* parent, TFont& font);
