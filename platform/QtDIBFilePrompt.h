#pragma once
// Installs the Qt file dialog as the prompt of CDIB::Load and CDIB::Save
// (once; an installed prompt, e.g. of a test, is kept).
void InstallQtDIBFilePrompt();
