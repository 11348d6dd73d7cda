#include "app/ApplicationPrinter.h"

#include "app/FileDialogEx.h"

#include <QPrinter>

GyHook<QPrinter*()> g_hookApplicationPrinter;

bool AskWherePrintFileGoes(QPrinter& printer, QWidget* parent)
{
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return true;
    CFileDialogEx dlg(false, "pdf", printer.outputFileName().toStdString(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "PDF files (*.pdf)|*.pdf||", parent);
    dlg.m_strTitle = "Print to file";
    if (dlg.DoModal() != IDOK || dlg.GetPathName().empty())
        return false;
    printer.setOutputFileName(QString::fromStdString(dlg.GetPathName()));
    return true;
}
