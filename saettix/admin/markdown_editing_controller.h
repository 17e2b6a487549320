#pragma once
// The look of Markdown markers while a note is typed, line by line: "**bold**",
// "*italic*" and "- item" lines, the markers grey (#BDBDBD), the marked text bold
// or italic, a bullet's lead grey and bold. The text itself is never changed.
//
//     new MarkdownEditingController(campo->document());
#include <QRegularExpression>
#include <QSyntaxHighlighter>

class MarkdownEditingController : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit MarkdownEditingController(QTextDocument *documento);

protected:
    void highlightBlock(const QString &testo) override;

private:
    const QRegularExpression m_regola;
};
