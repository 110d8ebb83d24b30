/*
 * Holds the module's one settings record, made on first call.
 */
#include "dataset/table/QELDBSettings.h"

TQELDBSettings& QELDBSettings() {
  static TQELDBSettings settings;
  return settings;
}
