/*
 * Triggering aSettingsSave runs this empty handler and leaves the settings unchanged.
 */
#include "store/Kestsettings.h"

void TKestrovaSettings::aSettingsSaveExecute(QObject*) {}
