#pragma once

// Every model type of the store, for code that works with several of them.
#include "store/AppStoreLocale.h"
#include "store/BlogPost.h"
#include "store/ChecklistItem.h"
#include "store/CompetitorSnapshot.h"
#include "store/DocPage.h"
#include "store/IconProject.h"
#include "store/KeywordRankSnapshot.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/NotarizationSubmission.h"
#include "store/PromoCode.h"
#include "store/PromoCodeBatch.h"
#include "store/PromoGraphicProject.h"
#include "store/SavedKeyword.h"
#include "store/ScreenshotLocaleEntry.h"
#include "store/ScreenshotProject.h"
#include "store/SiteProject.h"
#include "store/Slug.h"
#include "store/SparkleConfig.h"
#include "store/TrackedCompetitor.h"

#include <tuple>

// The schema: the 18 model types in their order.
using AllModelTypes = std::tuple<ScreenshotProject, MetadataDraft, ChecklistItem, SavedKeyword, IconProject, PromoGraphicProject,
                                 LocaleMetadata, PromoCodeBatch, PromoCode, SparkleConfig, NotarizationSubmission,
                                 KeywordRankSnapshot, TrackedCompetitor, CompetitorSnapshot, SiteProject, ScreenshotLocaleEntry,
                                 BlogPost, DocPage>;

namespace Storage {
// The tables of all model types, in schema order.
const QList<const TableInfo *> &allTables();
const TableInfo &tableOf(ModelType type);
}
