#include "feedback/ui/PLXTableViewControler.h"

#include "feedback/core/settings/PLXLog.h"

void PLXTableViewControler::reloadView()
{
    PLX_LOG_ERROR("Subclasses must override %s", "reloadView");
}
