// The owning-handle template alone: a std::unique_ptr that releases its object with the
// create/destroy pair's own destroy function, so no module writes a deleter of its own.
//   KWF_HANDLE<SVL_SONG, svl_destroy_song> song(svl_load_song(path));
// Depends on the standard library only, so layers without Allegro (the score client's
// tests, the score server) use it too; kwf/handle.h adds aliases for Allegro objects.
#pragma once

#include <memory>

// Calls `destroy` on the object; std::unique_ptr never hands it a null pointer. Whatever
// `destroy` returns (al_fclose's success, say) is dropped: a handle closes on the way out.
template <auto destroy>
struct KWF_DESTROY {
  template <typename T>
  void operator()(T *object) const {
    destroy(object);
  }
};

template <typename T, auto destroy>
using KWF_HANDLE = std::unique_ptr<T, KWF_DESTROY<destroy>>;
