// Numbers in dialog fields: gyui::NumberText never shows -0, and a typed
// number is read, or refused, alike in every locale.

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

TEST(DialogControls, NumberTextShowsNoNegativeZero)
{
    struct Row {
        double value;
        char format;
        int precision;
        const char* shown;
    };
    const Row rows[] = {
        {-0.0, 'g', 6, "0"},         {-0.0001, 'f', 3, "0.000"}, {-0.5, 'g', 6, "-0.5"},
        {12.25, 'g', 6, "12.25"},    {-0.0, 'g', 7, "0"},        {-2.0004, 'f', 3, "-2.000"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(gyui::NumberText(r.value, r.format, r.precision).toStdString(), r.shown) << r.value;
}

// A number typed into a dialog field is read the same in every locale: the
// user's German locale (decimal comma, point to group thousands) changes
// nothing. "2,5" is no number, "2.5" no integer; neither is ever cut to 2.
class DialogNumbers : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(DialogNumbers, FieldsReadTheSameNumbersInAGermanLocale)
{
    struct Row {
        const char* typed;
        bool isInt;
        int intValue;
        bool isFloat;
        float floatValue;
    };
    const Row rows[] = {
        {"2,5", false, 0, false, 0.0f},    {"2.5", false, 0, true, 2.5f},    {" 7 ", true, 7, true, 7.0f},
        {"-3", true, -3, true, -3.0f},     {"+4", true, 4, true, 4.0f},      {"1e3", false, 0, true, 1000.0f},
        {"1.000", false, 0, true, 1.0f},   {"1,000", false, 0, false, 0.0f}, {"-0.5", false, 0, true, -0.5f},
        {"", false, 0, false, 0.0f},       {"abc", false, 0, false, 0.0f},   {"2 5", false, 0, false, 0.0f},
        {"nan", false, 0, false, 0.0f},    {"inf", false, 0, false, 0.0f},   {"1e40", false, 0, false, 0.0f},
        {"0x10", false, 0, false, 0.0f},
    };
    QLineEdit edit;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        edit.setText(QString::fromUtf8(r.typed));
        int i = -77;
        float f = -77.0f;
        EXPECT_EQ(gyui::ReadEditInt(&edit, i), r.isInt);
        EXPECT_EQ(i, r.isInt ? r.intValue : -77);
        EXPECT_EQ(gyui::ReadEditFloat(&edit, f), r.isFloat);
        EXPECT_FLOAT_EQ(f, r.isFloat ? r.floatValue : -77.0f);
    }
}

TEST_F(DialogNumbers, TheExchangeRefusesAFieldThatHoldsNoNumberWithItsText)
{
    struct Row {
        const char* typed;
        bool integer;
        const char* refusal;
    };
    const Row rows[] = {
        {"2,5", true, "\"2,5\" is not an integer. Please enter an integer."},
        {"2.5", true, "\"2.5\" is not an integer. Please enter an integer."},
        {"2,5", false, "\"2,5\" is not a number. Please enter a number, with a point before the decimals (as in 2.5)."},
        {" 0,05 ", false,
         "\"0,05\" is not a number. Please enter a number, with a point before the decimals (as in 2.5)."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        QLineEdit edit;
        edit.setText(QString::fromUtf8(r.typed));
        MessageRecorder messages;
        int i = 9;
        float f = 9.0f;
        EXPECT_FALSE(r.integer ? gyui::ExchangeInt(&edit, i) : gyui::ExchangeFloat(&edit, f));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.LastText(), r.refusal);
        // The member keeps its value and the field what was typed, all of it selected.
        EXPECT_EQ(i, 9);
        EXPECT_FLOAT_EQ(f, 9.0f);
        EXPECT_EQ(edit.text().toStdString(), r.typed);
        EXPECT_EQ(edit.selectedText(), edit.text());
    }
    QLineEdit edit;
    edit.setText(QStringLiteral("2.5"));
    MessageRecorder messages;
    float f = 0.0f;
    EXPECT_TRUE(gyui::ExchangeFloat(&edit, f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_EQ(messages.Count(), 0u);
}

// Why: a dialog's plot reads the fields on every mouse move, quietly; the
// buttons refuse the first field that is no number and take nothing after it.
TEST_F(DialogNumbers, TheExchangeOfSeveralFieldsRefusesOnlyWhenAsked)
{
    QLineEdit a, b, c;
    a.setText(QStringLiteral("3"));
    b.setText(QStringLiteral("2,5"));
    c.setText(QStringLiteral("1.5"));
    int first = 0, second = 7;
    float third = 0.0f;
    MessageRecorder messages;
    EXPECT_FALSE(gyui::ExchangeNumbers({{&a, &first}, {&b, &second}, {&c, &third}}, false));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 7);
    EXPECT_FLOAT_EQ(third, 1.5f);

    first = 0;
    third = 0.0f;
    EXPECT_FALSE(gyui::ExchangeNumbers({{&a, &first}, {&b, &second}, {&c, &third}}));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText(), "\"2,5\" is not an integer. Please enter an integer.");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 7);
    EXPECT_FLOAT_EQ(third, 0.0f);

    b.setText(QStringLiteral("4"));
    EXPECT_TRUE(gyui::ExchangeNumbers({{&a, &first}, {&b, &second}, {&c, &third}}));
    EXPECT_EQ(second, 4);
    EXPECT_FLOAT_EQ(third, 1.5f);
}
