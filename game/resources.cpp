// The instance-wide resources: loading and release through the resource manager.
#include "game/resources.h"

#include "game/instance.h"
#include "kwf/resource.h"

bool svl_load_global_resources(SVL_INSTANCE *instance) {
  return kwf_load_resource(reinterpret_cast<void **>(&instance->font),
                           KWF_RESOURCE_TYPE_TTF_FONT, SVL_FONT_FILE, SVL_FONT_SIZE, 0, 0) &&
         kwf_load_resource(reinterpret_cast<void **>(&instance->large_font),
                           KWF_RESOURCE_TYPE_TTF_FONT, SVL_FONT_FILE, SVL_LARGE_FONT_SIZE, 0,
                           0) &&
         kwf_load_resource(reinterpret_cast<void **>(&instance->platinum_bitmap),
                           KWF_RESOURCE_TYPE_BITMAP, SVL_PLATINUM_FILE, 0, 0, 0);
}

void svl_free_global_resources(SVL_INSTANCE *instance) {
  // The manager nulls each field as it destroys the object.
  if (instance->font) kwf_destroy_resource(instance->font);
  if (instance->large_font) kwf_destroy_resource(instance->large_font);
  if (instance->platinum_bitmap) kwf_destroy_resource(instance->platinum_bitmap);
}
