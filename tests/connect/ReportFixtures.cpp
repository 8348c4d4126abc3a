/*
 * Builds sales report bytes for tests in three steps that callers combine: rows of cells,
 * tab-separated text, then a gzip stream. Cells are matched to columns by position alone, so the
 * header and the row builder must keep the same order and count of sixteen. The functions share no
 * state.
 */
#include "ReportFixtures.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace ReportFixtures {

QByteArray gzip(const QByteArray &data, const QByteArray &fileName, const QByteArray &comment) {
    z_stream stream{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip wrapper instead of its own; deflateSetHeader
    // below needs that.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray name = fileName, note = comment;   // zlib wants them NUL-terminated and writable
    // zlib keeps a pointer to this struct and the strings until deflate writes them, so all must
    // outlive that call.
    gz_header header{};
    header.os = 3;
    if (!name.isEmpty()) header.name = reinterpret_cast<Bytef *>(name.data());
    if (!note.isEmpty()) header.comment = reinterpret_cast<Bytef *>(note.data());
    header.hcrc = !name.isEmpty();
    EXPECT_EQ(deflateSetHeader(&stream, &header), Z_OK);
    // The buffer must hold the whole result, because one deflate call with Z_FINISH has to reach
    // Z_STREAM_END. The surplus is cut off afterwards.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, data.size())) + 64 + name.size() + note.size(), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray tsv(const QList<QStringList> &lines, const QByteArray &lineEnd) {
    QByteArray out;
    for (const auto &line : lines) {
        out += line.join(QLatin1Char('\t')).toUtf8();
        out += lineEnd;
    }
    return out;
}

QStringList salesHeader() {
    return {QStringLiteral("Provider"), QStringLiteral("Provider Country"), QStringLiteral("SKU"), QStringLiteral("Developer"),
            QStringLiteral("Title"), QStringLiteral("Version"), QStringLiteral("Product Type Identifier"), QStringLiteral("Units"),
            QStringLiteral("Developer Proceeds"), QStringLiteral("Begin Date"), QStringLiteral("End Date"),
            QStringLiteral("Customer Currency"), QStringLiteral("Country Code"), QStringLiteral("Currency of Proceeds"),
            QStringLiteral("Apple Identifier"), QStringLiteral("Customer Price")};
}

QStringList salesRow(const QString &productType, const QString &units, const QString &proceeds, const QString &customerCurrency,
                     const QString &proceedsCurrency, const QString &appleID, const QString &title) {
    // The title is the last parameter but the fifth column.
    return {QStringLiteral("APPLE"), QStringLiteral("US"), QStringLiteral("sku1"), QStringLiteral("Ulmora"), title, QStringLiteral("1.0"),
            productType, units, proceeds, QStringLiteral("05/01/2024"), QStringLiteral("05/01/2024"), customerCurrency,
            QStringLiteral("US"), proceedsCurrency, appleID, QStringLiteral("0.99")};
}

}
