// Exact-class tests: true only for objects of exactly that class, not of classes derived from it.
#pragma once
#include <typeinfo>

namespace wnd {

template <typename T, typename U>
bool IsExactly(const U* object) {
    return object && typeid(*object) == typeid(T);
}

}  // namespace wnd
