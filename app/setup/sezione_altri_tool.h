#pragma once
// The settings' "Other tools" section: one row per tool of the maker, with its icon, name and
// sentence, "Installed" when found on this computer and otherwise a button to its web page. The
// tools are looked for again whenever the section is shown and whenever a window of the app
// becomes active, so a tool installed meanwhile shows as installed when the user comes back.
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QUrl;

class SezioneAltriTool : public QWidget {
    Q_OBJECT
public:
    explicit SezioneAltriTool(QWidget* genitore = nullptr);

    // Looks for the tools again; the rows change only when the installed tools changed.
    void aggiorna();
    // Installed tools: tool id → bundle.
    const std::map<std::string, std::string>& appTool() const { return appTool_; }

    QPushButton* scopri(const std::string& id) const;
    QWidget* installato(const std::string& id) const;
    QWidget* notaBrandolo() const { return nota_; }

    // How a web page is opened (the user's browser by default); tests put their own.
    using Apri = std::function<void(const QUrl&)>;
    void impostaApri(Apri apri) { apri_ = std::move(apri); }

signals:
    // The installed tools changed and the rows were redrawn.
    void cambiato();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Riga {
        std::string id;
        QLabel* icona;
        QWidget* installato;
        QPushButton* scopri;
    };
    void ridisegna();
    void apriPaginaDelTool(const std::string& id);

    std::map<std::string, std::string> appTool_;
    std::vector<Riga> righe_;
    QWidget* nota_ = nullptr;
    Apri apri_;
};
