#include "vexiloresources.h"

#include <QtGlobal>

void initVexiloResources()
{
    // One call per .qrc file; the names are the .qrc base names.
    Q_INIT_RESOURCE(vexilo_topwidget);
    Q_INIT_RESOURCE(vexilo_middlewidget);
    Q_INIT_RESOURCE(vexilo_main);
    Q_INIT_RESOURCE(vexilo_otherwidget);
    Q_INIT_RESOURCE(vexilo_translations);
}
