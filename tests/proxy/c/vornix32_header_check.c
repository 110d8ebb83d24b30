/* Compiles the engine's export header as C: the header must stay usable
 * from C callers. */
#include "include/vornix32.h"

int32_t QelVornix32HeaderCheck(void);

int32_t QelVornix32HeaderCheck(void) {
  GetIdxDataRec header;
  header.RecLaenge = 0;
  return header.RecLaenge + idxResNoEngine + (int32_t)sizeof(GetKeyArray);
}
