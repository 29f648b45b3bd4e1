#pragma once
// Free helpers used everywhere: column letters, colour and number texts,
// bracket matching, typed conversion of fetched texts, number tests, quoting,
// rounding, list splitting, version comparison, cell-reference scanning, the
// amount in Chinese capital numerals, and the live-object counter.
// No function reports an error: texts that do not read as numbers count as 0
// and out-of-range start positions give false. All are reentrant except
// strIsNumber, which shares one expression object across the process.
#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class HDecimal;

// Live library objects; guarded by mallocCountMut (HCommon.cpp), so the
// three functions below may be called from any thread, also from static
// constructors and destructors.
extern qint64 g_mallocCount;
void addMallocCount();
void minusMallocCount();
qint64 mallocCount();

// Column number <-> letters: 1 "A", 26 "Z", 27 "AA". 0 and below give "".
// stoi_27 does not validate: each character counts as its Latin-1 code read
// as a signed byte, minus 64 ("a" is 33); "" gives 0.
QString itos_27(int n);
int stoi_27(const QString &letters);

// "#rrggbbaa" of a 0xAARRGGBB colour.
QString colorToString(unsigned int argb);

// Shortest fixed text: 2.5 -> "2.5", 3.0 -> "3", at most 8 decimals
// (0.000000001 -> "0", -0.000000001 -> "-0").
QString cutZeroInEnd(double v);
// The text in a block of its own size. Texts built by appending (number
// formatting among them) keep room to grow: a number's text of 7 characters
// holds room for 19, which a report keeping a text per output cell pays for.
QString compactText(const QString &text);

// The first opening character from start and the position where its nesting
// closes. Both outputs are -1 unless found; a close met before any open stops
// the search.
bool matchBrackets(const QString &s, int start, const QChar &open, const QChar &close, int &first,
                   int &last);
// Whether the brackets from start to the end balance (also without brackets).
bool isMatchBrackets(const QString &s, int start, const QChar &open, const QChar &close);
// Resident memory of this process in bytes; 0 where it cannot be read.
qint64 processResidentBytes();
// The first opening character from start and its matching closing one. first
// is set once an opening character is found, last only on success; otherwise
// the outputs are left as they were.
bool searchPairOfChar(const QString &s, const QChar &open, const QChar &close, int start,
                      int &first, int &last);

// Typed value of a fetched text by column type code (1 text, 2/8 integer,
// 3 double, 4 date, 5 date-time from epoch milliseconds, 6 bool, 9 decimal).
// An empty text gives "" for 2, 3, 6 and 8, and a null date or date-time for
// 4 and 5. Type 9 drops trailing decimal zeros; unknown types keep the text.
QVariant convertStrToVar(const QString &s, int type);

// Replaces every occurrence, case-sensitive.
void replaceSpeicalStr(QString &s, const QString &before, const QString &after);
// Exact match of "-*[1-9]+[0-9]*(.*[0-9]+)" with minimal matching: the
// shortest match must span the text, so "12" and "1.5" pass but "5", "0.5",
// "123" and "10.5" do not. One thread at a time.
bool strIsNumber(const QString &s);
// A plain decimal number: optional leading "-", digits, at most one ".", and at
// least one digit. "", "-", "." and "1.2.3" are not numbers.
bool isNumber(const QString &s);
// Every character is an ASCII letter or an ideograph U+4E00..U+9FA5; "" counts.
bool isEnglishOrChinese(const QString &s);
// A value as an SQL/script literal: "" gives "''"; numbers (isNumber) and
// texts that already are one complete quoted literal ('O''Brien') as they are;
// anything else between single quotes with inner quotes doubled.
QString insertQuotation(const QString &s);
// x rounded to n places, halves away from zero, on the shortest decimal that
// reads back as x (what a reader sees): -2.5 -> -3, 1.005 to 2 places gives
// 1.01 and 0.145 gives 0.15. Never -0.
double round_off(double x, int n);
// NaN, Infinity or -Infinity, as databases write the doubles that are no
// numbers; only for values that are not finite.
QString notFiniteText(double x);
// (10x) / round(10x) > 0: true for ordinary non-zero values, false for 0,
// infinities and not-a-number.
bool isMoreOneDecimalDigits(double x);

QString getStringFromStringList(const QStringList &list, const QChar &sep);
// Empty items between separators stay; an empty rest after the last separator
// is dropped ("a,b," -> a, b). The empty text gives one empty item.
QStringList getStringListFromString(const QString &s, const QChar &sep);
QSet<QString> getStringListFromString1(const QString &s, const QChar &sep);
// Split at ",", every part kept ("a," -> "a", ""), each as a QString variant.
QList<QVariant> partString(const QString &s);
// Split at ",", appending each part read as a double (0 when it is none) to
// out, which is not cleared; an empty rest after the last "," is dropped.
void getDoubleListFromString(const QString &s, QList<double> &out);

// True when version a is not later than version b (major, then minor).
bool compareVerNo(const QString &a, const QString &b);
// Whether one of the first 52 bytes is a capital letter: picture data written
// as hexadecimal is lower case, so this tells it from Base64.
bool isBase64(QByteArray &bytes);
// The first cell reference (capital letters, then digits) from start, as
// inclusive positions. A reference must be followed by a character other than
// "(" (LOG10( is a function); one at the very end of the text is not found.
// Out-of-range starts leave the outputs untouched, otherwise they start at -1;
// null outputs are allowed.
bool searchCellIndexStr(const QString &s, int start, int *first, int *last);
// The amount, rounded to fen, in Chinese capital numerals: 101 -> 壹佰零壹元整,
// 1.05 -> 壹元零伍分, -5 -> 负伍元整; under one yuan the jiao and fen alone
// (0.5 -> 伍角), nothing at all 零元整. Groups of four digits close with 万 and 亿
// as spreadsheet programs write them: 10^12 is 壹万亿元整, 10^16 壹亿亿元整.
// A double counts as the decimal of its shortest text; NaN and the
// infinities as 0.
QString NumberToRMB(double amount);
QString NumberToRMB(const HDecimal &amount);
