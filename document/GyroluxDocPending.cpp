// Readers of kinds whose code lives with other subsystems (scanner images,
// protocols, the Create Project wizard). Each
// reports that it is not available; the owning subsystem replaces it.
#include "document/GyroluxDoc.h"

#include "platform/MessageBox.h"

namespace {
bool NotAvailable(const std::string& what)
{
    GyMessageBox("ERROR: " + what + " is not available in this build.", MB_OK | MB_ICONERROR);
    return false;
}
}  // namespace

bool CGyroluxDoc::ReadSLCFile(const std::string& path)
{
    return NotAvailable("Reading the image > " + path + " <");
}

int CGyroluxDoc::ReadIMAImage()
{
    return NotAvailable("Reading the scanner image > " + m_strFMRPath + " <") ? 1 : 0;
}

bool CGyroluxDoc::ReadProtocolFile(const std::string& /*path*/)
{
    return false;
}

bool CGyroluxDoc::RunCreateProjectWizard()
{
    return false;
}
