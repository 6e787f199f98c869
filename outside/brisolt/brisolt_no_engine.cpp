// The converter carries no engine: the program hands it the engine's readers as parameters 20
// and 21. The output library's default readers resolve here to readers that find nothing, so
// the library needs no engine library beside it.
#include "engine/zelcore.h"

int32_t ZEL_CALL zel6_read_coordinates(int32_t, int16_t* box) {
  if (box) box[0] = box[1] = box[2] = box[3] = 0;
  return -1;
}
int32_t ZEL_CALL zel6_read_one(int32_t, UCOD* text) {
  if (text) text[0] = 0;
  return -1;
}
