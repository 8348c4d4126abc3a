#pragma once

class QPushButton;

// The look of a screen's main action: filled with the accent colour, its text
// (and the symbol named by its "symbol" property) in the highlighted-text
// colour. While disabled it keeps only a faint accent and dimmed text, so it
// doesn't read as clickable.
void makeProminent(QPushButton *button);
