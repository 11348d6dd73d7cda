#include "app/AppServices.h"

#include "app/GlobalOptionsDlg.h"
#include "app/Registry.h"
#include "app/SystemInfoDlg.h"
#include "app/WebHelpUpdate.h"
#include "resources/CommandIds.h"

void RegisterAppServices()
{
    CRegistry& r = GyRegistry();
    r.AddProgramCommand(ID_FILE_GLOBAL_OPTIONS, [] { OnGlobalOptions(); });
    r.AddProgramCommand(ID_HELP_WEB_UPDATE, [] { OnWebHelpUpdate(); });
    r.AddProgramCommand(ID_HELP_SYSTEM_INFO, [] { OnSystemInfo(); });
}
