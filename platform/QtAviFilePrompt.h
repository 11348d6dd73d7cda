#pragma once
// Installs the Qt save prompt "AVI Files (*.avi)" as the prompt of
// WriteFramesToAviFile with an empty name (once; an installed prompt, e.g. of
// a test, is kept).
void InstallQtAviFilePrompt();
