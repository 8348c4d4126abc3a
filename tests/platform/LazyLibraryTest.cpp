#include "platform/LazyLibrary.h"

#include "support/Temp.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(LazyLibrary, AMissingOrBrokenLibraryIsAnErrorNotACrash) {
    QString error;
    EXPECT_EQ(LazyLibrary::resolve(QStringLiteral("no_such_part"), "anything", &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("libtolvaren_no_such_part.so"))) << error.toStdString();
    EXPECT_FALSE(LazyLibrary::isLoaded(QStringLiteral("no_such_part")));

    // A file of the right name that is no library, found through TOLVAREN_LIBRARY_DIR.
    TempFolder folder;
    QFile fake(folder.path(QStringLiteral("libtolvaren_broken.so")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a shared object");
    fake.close();
    qputenv("TOLVAREN_LIBRARY_DIR", folder.path(QString()).toLocal8Bit());
    error.clear();
    EXPECT_EQ(LazyLibrary::resolve(QStringLiteral("broken"), "anything", &error), nullptr);
    qunsetenv("TOLVAREN_LIBRARY_DIR");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LazyLibrary::isLoaded(QStringLiteral("broken")));
}
