/*
 * Hands out the one PageState that every page shares.
 */
#include "setupwindow/page_state.h"

PageState& GetPageState() {
    static PageState* state = new PageState();
    return *state;
}
