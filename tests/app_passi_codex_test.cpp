// The Codex help panel offscreen: its texts in both languages, the drawing's width and place,
// and a drawing that looks the same under the light and the dark palette.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "disegno_codex.h"
#include "lingua.h"
#include "passi_codex.h"

namespace {

QApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_passi_codex_test";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(PassiCodex, TestiNelleDueLingue) {
    applicazione();
    struct Caso {
        int italiano;
        const char *titolo, *inizio, *fineNota, *voce;
    } casi[] = {
        {1, "Codex: un passo in più", "Codex va approvato una volta: in un terminale avvia codex, scrivi /hooks e approva le voci di Sentora. ",
         "accanto a Codex resta l'etichetta arancione «da approvare in Codex».", "terminale › codex › /hooks · Sentora · approvate"},
        {0, "Codex: one more step", "Codex needs your approval once: in a terminal start codex, type /hooks and approve Sentora's entries. ",
         "the orange label \u201Cto approve in Codex\u201D stays next to Codex.", "terminal › codex › /hooks · Sentora · approved"},
    };
    for (const Caso& c : casi) {
        Lingua::impostaPerProve(c.italiano);
        PassiCodex p;
        EXPECT_EQ(p.titolo()->text(), QString::fromUtf8(c.titolo));
        EXPECT_TRUE(p.istruzione()->text().startsWith(QString::fromUtf8(c.inizio))) << p.istruzione()->text().toStdString();
        EXPECT_TRUE(p.nota()->text().endsWith(QString::fromUtf8(c.fineNota))) << p.nota()->text().toStdString();
        EXPECT_EQ(p.disegno()->accessibleName(), QString::fromUtf8(c.voce));
        // The drawing is one element: nothing inside it for a screen reader to walk.
        EXPECT_TRUE(p.disegno()->findChildren<QWidget*>().isEmpty());
        EXPECT_EQ(p.istruzione()->textFormat(), Qt::PlainText);
    }
    Lingua::impostaPerProve(-1);
}

TEST(PassiCodex, DisegnoLargoAlPiu320EDaSinistra) {
    applicazione();
    PassiCodex largo;
    largo.resize(500, largo.heightForWidth(500) > 0 ? largo.heightForWidth(500) : 300);
    largo.show();
    QTest::qWait(20);
    EXPECT_EQ(largo.disegno()->width(), DisegnoCodex::larghezzaMassima);
    EXPECT_EQ(largo.disegno()->x(), 10);
    // The long texts take their whole height: every line shows.
    for (QLabel* l : {largo.istruzione(), largo.nota()}) EXPECT_GE(l->height(), l->heightForWidth(l->width()));

    PassiCodex stretto;
    stretto.resize(280, 400);
    stretto.show();
    QTest::qWait(20);
    EXPECT_LE(stretto.disegno()->width(), 260);
    EXPECT_GE(stretto.disegno()->width(), stretto.disegno()->minimumSizeHint().width());
    EXPECT_EQ(stretto.disegno()->x(), 10);
}

TEST(PassiCodex, DisegnoUgualeInChiaroEScuro) {
    applicazione();
    DisegnoCodex d;
    d.resize(320, d.sizeHint().height());
    QPalette chiaro = d.palette();
    chiaro.setColor(QPalette::Window, Qt::white);
    chiaro.setColor(QPalette::WindowText, Qt::black);
    QPalette scuro = chiaro;
    scuro.setColor(QPalette::Window, QColor(30, 30, 30));
    scuro.setColor(QPalette::WindowText, Qt::white);
    d.setPalette(chiaro);
    QImage a = d.grab().toImage();
    d.setPalette(scuro);
    QImage b = d.grab().toImage();
    // Inside the rounded row; the corners show whatever lies behind the widget.
    const QRect dentro = d.rect().adjusted(3, 3, -3, -3);
    EXPECT_EQ(a.copy(dentro), b.copy(dentro));
    // Dark row; at the right the green mark of approved entries, its right end plain green.
    const int y = d.height() / 2;
    EXPECT_LT(QColor(a.pixel(4, y)).lightness(), 60);
    EXPECT_EQ(QColor(a.pixel(d.width() - 12 - 4, y)).name(), QColor::fromRgbF(0.2f, 0.7f, 0.35f).name());
}

} // namespace
