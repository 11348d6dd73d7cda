#pragma once
// The application's printer: the one printer object that "Print Setup..."
// and the page setup of other windows share. The shell fills the hook; empty,
// it answers nullptr (no application, as in tests).

#include "platform/Hook.h"

class QPrinter;

extern GyHook<QPrinter*()> g_hookApplicationPrinter;

class QWidget;

// A printer set to print into a file (the print dialog's "Print to File
// (PDF)", which proposes print.pdf in the current folder): asks where the
// file goes, proposing the dialog's name, and with an overwrite prompt.
// True when the printer may print: it prints to a device, or the user chose
// a file; false when the user cancelled.
bool AskWherePrintFileGoes(QPrinter& printer, QWidget* parent);
