// The one game record: allocation and release.
#include "game/instance.h"

#include <cstdlib>

SVL_INSTANCE *svl_create_instance(void) {
  return static_cast<SVL_INSTANCE *>(std::calloc(1, sizeof(SVL_INSTANCE)));
}

void svl_destroy_instance(SVL_INSTANCE *instance) {
  std::free(instance);
}
