/*
 * Returns one process-wide settings record, created on first call.
 */
#include "core/base/FormatSettings.h"

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}
