#include "Unit2.h"

#include "Ansi.h"
#include "Avisos.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "Guarda.h"
#include "LinhaBase.h"
#include "Mensagens.h"
#include "TeclaEnter.h"
#include "Tela.h"
#include "Texto.h"
#include "Unit3.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {
bool ehEnter(int tecla) {
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
}

/// A spin box that, like the settings it edits, takes any typed text: what
/// is not a whole number becomes the minimum, a number out of range the
/// nearer bound, when the field is left.
class TSpinEdit : public QSpinBox {
public:
    /// At most `caracteres` may be typed, as in the stored setting's field.
    TSpinEdit(int caracteres, QWidget* pai) : QSpinBox(pai), m_caracteres(caracteres) {
        lineEdit()->setMaxLength(caracteres);
    }

protected:
    QValidator::State validate(QString& texto, int& pos) const override {
        if (texto.size() > m_caracteres)
            return QValidator::Invalid;
        const QValidator::State s = QSpinBox::validate(texto, pos);
        return s == QValidator::Acceptable ? s : QValidator::Intermediate;
    }
    void fixup(QString& texto) const override {
        bool ok = false;
        const qlonglong n = texto.trimmed().toLongLong(&ok);
        const qlonglong v = ok ? std::clamp<qlonglong>(n, minimum(), maximum()) : minimum();
        texto = QString::number(v);
    }

private:
    int m_caracteres;
};

// The error keeps its own text for the logs; the window says what the
// dialog was doing when the central database failed it.
[[noreturn]] void relancaFazendo(const std::exception& e, const QString& naJanela) {
    throw Erro(mensagemDe(e), naJanela);
}

QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto, QRect onde) {
    auto* l = new QLabel(texto, pai);
    l->setObjectName(QLatin1String(nome));
    l->setGeometry(onde);
    return l;
}

QFont negrito(const QFont& base, int pontos) {
    QFont f = base;
    f.setBold(true);
    f.setPointSize(pontos);
    return f;
}

QPushButton* botao(QWidget* pai, const char* nome, const QString& texto, QRect onde) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setGeometry(onde);
    // Enter in a field moves to the next one; it must never press a button
    // the focus is not on.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
} // namespace

TForm2::TForm2(IConsultasConfiguracao& consultas, IAvisos& avisos, QWidget* pai)
    : QDialog(pai), m_consultas(consultas), m_avisos(avisos) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Mensagens::Configuracoes::TITULO);
    // The controls stand where they stand: a smaller window would hide
    // Gravar and Cancelar, a larger one only add an empty margin.
    setFixedSize(753, 481);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    Label1 = rotulo(this, "Label1", Mensagens::Configuracoes::CONTA, {10, 6, 139, 17});
    Label1->setFont(negrito(font(), 10));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(149, 4, 58, 24);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(Mensagens::Configuracoes::BUSCA);
    SpeedButton1->setGeometry(207, 5, 23, 22);
    // Clicking it must leave the focus (and its exit lookup) in Edit1.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);

    Label5 = rotulo(this, "Label5", QStringLiteral(" "), {234, 7, 505, 17});
    Label5->setStyleSheet(QStringLiteral("QLabel { background-color: white; color: navy; }"));
    Label5->setCursor(Qt::PointingHandCursor);

    Label2 = rotulo(this, "Label2", Mensagens::Configuracoes::IP_FIXO, {10, 30, 139, 17});
    Label2->setFont(negrito(font(), 10));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(149, 28, 131, 24);

    Label3 = rotulo(this, "Label3", Mensagens::Configuracoes::REFRESH, {10, 54, 139, 17});
    Label3->setFont(negrito(font(), 10));
    SpinEdit1 = new TSpinEdit(4, this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setGeometry(149, 52, 54, 22);
    SpinEdit1->setRange(REFRESH_MINIMO, REFRESH_MAXIMO);
    SpinEdit1->setValue(300);
    SpinEdit1->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    Label6 = rotulo(this, "Label6", Mensagens::Configuracoes::SEGUNDOS, {207, 56, 60, 13});

    CheckBox1 = new QCheckBox(Mensagens::Configuracoes::ATUALIZAR_HTTP, this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(328, 56, 97, 17);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 80, 745, 353);

    Label4 = rotulo(this, "Label4", Mensagens::Configuracoes::BASES, {9, 83, 300, 19});
    QFont verdana(QStringLiteral("Verdana"), 12);
    verdana.setBold(true);
    Label4->setFont(verdana);
    Label4->setStyleSheet(QStringLiteral("QLabel { color: maroon; }"));

    ck = new QListWidget(this);
    ck->setObjectName(QStringLiteral("ck"));
    ck->setGeometry(8, 104, 729, 301);
    ck->setFont(QFont(QStringLiteral("Courier New"), 8));

    BitBtn1 = botao(this, "BitBtn1", Mensagens::Configuracoes::ATUALIZAR_LISTA, {9, 406, 75, 20});
    BitBtn2 = botao(this, "BitBtn2", Mensagens::Configuracoes::GRAVAR, {200, 438, 94, 31});
    BitBtn3 = botao(this, "BitBtn3", Mensagens::Configuracoes::CANCELAR, {432, 438, 96, 31});

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, SpinEdit1);
    setTabOrder(SpinEdit1, ck);
    setTabOrder(ck, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, CheckBox1);
    setTabOrder(CheckBox1, BitBtn3);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarda([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { guarda([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { guarda([this] { SpeedButton1Click(); }); });
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, SpinEdit1, ck, Label5})
        w->installEventFilter(this);
    TTeclaEnter::instalaEm(this);
}

TForm2::~TForm2() {
    // Focus moves while the children go away; no handler may run then.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, SpinEdit1, ck, Label5})
        w->removeEventFilter(this);
}

void TForm2::guarda(const std::function<void()>& handler) {
    relataErrosDe(m_avisos, handler);
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_mostrado) {
        colocaNaTela(this);
        return;
    }
    m_mostrado = true;
    // On a small screen (or a large scale) Gravar and Cancelar must stay
    // within reach.
    rolaSeNaoCouber(this, areaDaTela(this));
    colocaNaTela(this);
    guarda([this] { FormShow(); });
    // The focus is placed even when the settings could not be shown.
    if (!apara(Edit1->text()).isEmpty()) {
        ck->setFocus();
        // The window is not active yet, so the focus only arrives (as a
        // window activation, which is no entering) later.
        ckEnter();
    } else {
        Edit1->setFocus();
    }
}

bool TForm2::eventFilter(QObject* alvo, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (ehEnter(tecla)) {
            if (alvo == Edit1) {
                guarda([&] { Edit1KeyPress(tecla); });
                return true;
            }
            if (alvo == Edit2) {
                guarda([&] { Edit2KeyPress(tecla); });
                return true;
            }
            if (alvo == SpinEdit1) {
                guarda([&] { SpinEdit1KeyDown(tecla); });
                return true;
            }
        }
    } else if (e->type() == QEvent::FocusOut || e->type() == QEvent::FocusIn) {
        // Switching windows or opening a menu is neither leaving nor entering a field.
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(e)->reason();
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason) {
            if (alvo == Edit1 && e->type() == QEvent::FocusOut)
                guarda([this] { Edit1Exit(); });
            else if (alvo == ck && e->type() == QEvent::FocusIn)
                ckEnter();
        }
    } else if (e->type() == QEvent::MouseButtonRelease && alvo == Label5) {
        guarda([this] { Label5Click(); });
        return true;
    }
    return QDialog::eventFilter(alvo, e);
}

void TForm2::FormShow() {
    fez = -1;
    if (const std::optional<TLinhasSistema> linhas = m_consultas.sistemaGravado()) {
        Edit1->setText(linhas->conta);
        Edit2->setText(linhas->ipFixo);
        try {
            SpinEdit1->setValue(paraInteiro(linhas->refresh));
        } catch (const Erro& e) {
            throw Erro(e.mensagem(), Mensagens::campoNaoNumero(Mensagens::CAMPO_REFRESH_GRAVADO,
                                                               linhas->refresh));
        }
        CheckBox1->setChecked(linhas->trocaHttp == QStringLiteral("S"));
    }
    Edit1Exit();
    BitBtn1Click();
}

void TForm2::BitBtn1Click() {
    if (Edit1->text().isEmpty()) {
        ck->clear();
        fez = -1;
        return;
    }
    // The new list is read whole before it replaces the one on screen: a
    // refresh that fails (a lost connection, an unreadable bases.cfg) leaves
    // the bases the person saw and checked, and the error is reported. The
    // list then belongs to no confirmed account, so Gravar asks to check the
    // bases instead of writing a bases.cfg that lost some.
    try {
        const int n = numeroDaConta();
        std::vector<TFilialConta> filiais;
        try {
            filiais = m_consultas.basesDaConta(n);
        } catch (const std::exception& e) {
            relancaFazendo(e, Mensagens::lerBasesDaConta(n, textoNaJanela(e)));
        }
        const QStringList gravadas = m_consultas.chavesGravadas();
        ck->clear();
        for (const TFilialConta& filial : filiais) {
            auto* item = new QListWidgetItem(linhaDaFilial(filial), ck);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(chaveGravada(chaveDaLinha(item->text()), gravadas) ? Qt::Checked
                                                                                   : Qt::Unchecked);
        }
        fez = n;
    } catch (...) {
        fez = -1;
        throw;
    }
}

void TForm2::marcaGravadas() {
    const QStringList gravadas = m_consultas.chavesGravadas();
    for (int i = 0; i < ck->count(); ++i) {
        QListWidgetItem* item = ck->item(i);
        if (chaveGravada(chaveDaLinha(item->text()), gravadas))
            item->setCheckState(Qt::Checked);
    }
}

// The account field as a number; a text that is none is named as the
// field's, for the person who typed it.
int TForm2::numeroDaConta() const {
    try {
        return paraInteiro(Edit1->text());
    } catch (const Erro& e) {
        // The zeros the lookup put in front are not what the person typed.
        const QString digitado =
            Edit1->text() == STRZERO(m_contaDigitada, 6) ? m_contaDigitada : Edit1->text();
        throw Erro(e.mensagem(), Mensagens::campoNaoNumero(Mensagens::CAMPO_CONTA, digitado));
    }
}

void TForm2::BitBtn2Click() {
    const int n = numeroDaConta();
    if (n != fez) {
        m_avisos.mensagem(Mensagens::CONFIRA_BASES);
        BitBtn1Click();
        ck->setFocus();
        return;
    }
    SpinEdit1->interpretText();
    TConfiguracaoEscolhida escolha{
        Edit1->text(), Edit2->text(), SpinEdit1->value(), CheckBox1->isChecked(), {}};
    for (int i = 0; i < ck->count(); ++i)
        if (ck->item(i)->checkState() == Qt::Checked)
            escolha.chaves.append(chaveDaLinha(ck->item(i)->text()));
    // A save that fails keeps the dialog open with what was typed; a fixed
    // address that can never work is the field to correct.
    try {
        m_consultas.grava(escolha);
    } catch (const ErroIpFixo& e) {
        m_avisos.mensagemDeErro(e.naJanela());
        Edit2->setFocus();
        Edit2->selectAll();
        return;
    }
    m_escolha = std::move(escolha);
    accept();
}

void TForm2::Edit1Exit() {
    if (Edit1->text().isEmpty()) {
        Label5->clear();
        Label5->setToolTip(QString());
        return;
    }
    m_contaDigitada = Edit1->text();
    Edit1->setText(STRZERO(m_contaDigitada, 6));
    const int n = numeroDaConta();
    QString nome;
    try {
        nome = m_consultas.nomeDaConta(n);
    } catch (const std::exception& e) {
        relancaFazendo(e, Mensagens::lerNomeDaConta(n, textoNaJanela(e)));
    }
    // The label is as wide as the dialog draws it: a long name is cut there
    // and shows whole when the pointer rests on it.
    Label5->setText(nome.isEmpty() ? Mensagens::CONTA_NAO_ENCONTRADA : nome);
    Label5->setToolTip(nome);
}

void TForm2::Edit1KeyPress(int tecla) {
    if (ehEnter(tecla))
        Edit2->setFocus();
}

void TForm2::Edit2KeyPress(int tecla) {
    if (ehEnter(tecla))
        SpinEdit1->setFocus();
}

void TForm2::SpinEdit1KeyDown(int tecla) {
    if (!ehEnter(tecla))
        return;
    SpinEdit1->interpretText();
    ck->setFocus();
    BitBtn1Click();
}

void TForm2::ckEnter() {
    try {
        if (numeroDaConta() != fez)
            BitBtn1Click();
    } catch (...) {
    }
}

void TForm2::Label5Click() {
    Edit1Exit();
}

void TForm2::SpeedButton1Click() {
    std::vector<TContaAluguel> contas;
    try {
        contas = m_consultas.contas();
    } catch (const std::exception& e) {
        relancaFazendo(e, Mensagens::lerContas(textoNaJanela(e)));
    }
    TForm3 busca(contas, this);
    busca.Tag = -1;
    busca.exec();
    if (busca.Tag != -1) {
        Edit1->setText(QString::number(busca.Tag));
        Edit1Exit();
    }
    Edit1->setFocus();
    Edit1->selectAll();
}
