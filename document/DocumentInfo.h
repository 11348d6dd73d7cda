#pragma once
// The lines of the "Document informations" dialog (227, app/DocumentInfoDlg.h)
// for a document; tabs separate the columns.

#include <string>
#include <vector>

class CGyroluxDoc;

std::vector<std::string> DocumentInfoLines(const CGyroluxDoc& doc);
