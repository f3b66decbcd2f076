// Test support: the game's instance as start-up makes it for a screen test (the global
// fonts and picture, the guitar on its default keys, the profiles of the HOME), and its
// release with whatever the test added (title, game, song list). Needs a started
// framework (KWF_SESSION).
#pragma once

struct SVL_INSTANCE;

// A new instance with resources, guitar and profiles; null (anything made released)
// when one of them cannot be made. Free with destroy_test_instance.
SVL_INSTANCE *create_test_instance();

// Ends the title and the game, then frees the song list, profiles, guitar, resources and
// the instance itself. Accepts null.
void destroy_test_instance(SVL_INSTANCE *instance);
