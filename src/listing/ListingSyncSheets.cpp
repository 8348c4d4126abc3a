/*
 * Hands out one process-wide instance, built on the first call.
 */
#include "listing/ListingSyncSheets.h"

ListingSyncSheets &ListingSyncSheets::shared() {
    static ListingSyncSheets sheets;
    return sheets;
}
