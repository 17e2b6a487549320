/*
 * A syntax highlighter that, line by line, greys markdown markers: the ** and * around text, and a
 * leading "- " bullet. It also makes the text between ** bold and the text between * italic. Each
 * block is matched with one regular expression, and its captured groups decide which format
 * applies.
 */
#include "admin/markdown_editing_controller.h"

#include <QTextCharFormat>

namespace {

const QColor grigioMarcatori(0xBD, 0xBD, 0xBD);

} // namespace

MarkdownEditingController::MarkdownEditingController(QTextDocument *documento)
    : QSyntaxHighlighter(documento)
    // One block is one line: "^" is its start and no alternative crosses a line end.
    , m_regola(QStringLiteral(R"((\*\*(.*?)\*\*)|(\*(.*?)\*)|(^[ \t]*-[ \t]+(.*)))"))
{}

void MarkdownEditingController::highlightBlock(const QString &testo)
{
    QTextCharFormat marcatore;
    marcatore.setForeground(grigioMarcatori);
    QTextCharFormat marcatoreGrassetto = marcatore;
    marcatoreGrassetto.setFontWeight(700);
    QTextCharFormat grassetto;
    grassetto.setFontWeight(700);
    QTextCharFormat corsivo;
    corsivo.setFontItalic(true);

    // Bold comes before italic among the alternatives, so "**ab**" matches as bold, not as two
    // empty italics. Matches never overlap.
    QRegularExpressionMatchIterator it = m_regola.globalMatch(testo);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(1) >= 0) {
            // For "**ab**", group 1 starts at 0 and group 2 covers "ab", so positions 0–1 and 4–5
            // are greyed.
            setFormat(m.capturedStart(1), 2, marcatore);
            setFormat(m.capturedStart(2), m.capturedLength(2), grassetto);
            setFormat(m.capturedEnd(1) - 2, 2, marcatore);
        } else if (m.capturedStart(3) >= 0) {
            setFormat(m.capturedStart(3), 1, marcatore);
            setFormat(m.capturedStart(4), m.capturedLength(4), corsivo);
            setFormat(m.capturedEnd(3) - 1, 1, marcatore);
        } else if (m.capturedStart(5) >= 0) {
            // From the line start up to the item text: for "  - item", group 6 starts at 4, so
            // those 4 characters are greyed and bold.
            setFormat(m.capturedStart(5), m.capturedStart(6) - m.capturedStart(5), marcatoreGrassetto);
        }
    }
}
