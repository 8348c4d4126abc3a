/*
 * Keeps one set of sheet factories for the whole program.
 */
#include "listing/views/ListingSyncSheets.h"

ListingSyncSheets &ListingSyncSheets::shared() {
    static ListingSyncSheets sheets;
    return sheets;
}
