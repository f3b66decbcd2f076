// The instance-wide resources: two sizes of the game font and the platinum record,
// held as managed resources so that a display loss reloads them into the same fields.
// Depends on the framework's resource manager (kwf/resource.h).
#pragma once

struct SVL_INSTANCE;

constexpr const char *SVL_FONT_FILE = "data/teen.ttf";
constexpr const char *SVL_PLATINUM_FILE = "data/platinum_record.png";
// The game's logo, shown by the title and while the library is scanned.
constexpr const char *SVL_LOGO_FILE = "data/svl_logo.png";
constexpr int SVL_FONT_SIZE = 20;
constexpr int SVL_LARGE_FONT_SIZE = 40;

// Loads font, large_font and platinum_bitmap in that order, each only when the one
// before loaded. True when all three are there; free with svl_free_global_resources.
bool svl_load_global_resources(SVL_INSTANCE *instance);

// Releases whichever of the three are loaded and forgets their resource entries.
void svl_free_global_resources(SVL_INSTANCE *instance);
