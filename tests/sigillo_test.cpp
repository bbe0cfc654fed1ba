// The seal's digest against published vectors, its key file, and which places are delicate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "luoghi_delicati.h"
#include "percorsi.h"
#include "sigillo.h"
#include "supporto.h"

namespace {

// Every expected digest is lowercase hex, so esadecimale is checked along with the hashing. The
// million-byte input is exactly 15625 blocks of 64 bytes, which pushes the padding into a block of
// its own.
TEST(Sigillo, DigestiNoti) {
    struct Caso {
        std::string testo, atteso;
    };
    const Caso sha[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The input's size is printed on failure rather than its text, which may be a million bytes
    // long.
    for (const Caso& c : sha) EXPECT_EQ(Sigillo::esadecimale(Sigillo::sha256(c.testo)), c.atteso) << c.testo.size();
    // This four-byte key covers the case of a key shorter than the 64-byte block; the 131-byte key
    // below covers the other side.
    EXPECT_EQ(Sigillo::esadecimale(Sigillo::hmac("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than a block is hashed first.
    EXPECT_EQ(Sigillo::esadecimale(Sigillo::hmac(std::string(131, '\xaa'),
                                                 "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");

    Prova::CartellaTemporanea t;
    const std::string f = t.percorso() + "/f";
    // The 70004 bytes go past 64 KiB and end in different letters, so a read that stopped at 65536
    // bytes or lost the tail would give another digest.
    Prova::scriviFile(f, std::string(70000, 'x') + "fine");
    EXPECT_EQ(Sigillo::sha256File(f), Sigillo::sha256(std::string(70000, 'x') + "fine"));
    // The link points at the file that was just hashed successfully, so the refusal can only come
    // from the link itself.
    ASSERT_EQ(::symlink(f.c_str(), (t.percorso() + "/l").c_str()), 0);
    EXPECT_FALSE(Sigillo::sha256File(t.percorso() + "/l")) << "a link is never followed";
}

// The steps share one key file and one seal and must stay in order: no key, key made, then the
// same seal tried again as the file's mode, type and content change.
TEST(Sigillo, LaChiave) {
    Prova::Casa casa;
    // Casa has to exist first, since the path is expected under its data folder.
    const std::string file = Sigillo::fileChiave();
    EXPECT_EQ(file, casa.dati() + "/.chiave-rete");
    EXPECT_FALSE(Sigillo::sigilla("m", false)) << "no key is made when not asked";
    EXPECT_FALSE(Percorsi::esiste(file));
    // ASSERT stops the test here if no seal came back, because s is dereferenced below.
    auto s = Sigillo::sigilla("m", true);
    ASSERT_TRUE(s);
    struct stat st;
    // lstat describes the entry itself, so a link in the key's place would not pass with its
    // target's mode and size.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_TRUE(Sigillo::valido("m", *s));
    EXPECT_FALSE(Sigillo::valido("n", *s));
    EXPECT_FALSE(Sigillo::valido("m", s->substr(1)));
    // A second key would give another seal for the same message, so equality shows that the
    // existing one was reused.
    EXPECT_EQ(Sigillo::sigilla("m", true), s) << "the key is made once";

    // A key anyone may read, or of another length, or a link, is no key.
    ::chmod(file.c_str(), 0640);
    EXPECT_FALSE(Sigillo::valido("m", *s));
    ::chmod(file.c_str(), 0600);
    // The old seal holds again once the mode is back, so the refusal neither deleted nor replaced
    // the key.
    EXPECT_TRUE(Sigillo::valido("m", *s));
    const std::string altrove = casa / "chiave";
    // Renaming keeps the key's bytes and its 0600 mode, leaving the link as the only difference.
    std::filesystem::rename(file, altrove);
    ASSERT_EQ(::symlink(altrove.c_str(), file.c_str()), 0);
    EXPECT_FALSE(Sigillo::valido("m", *s));
    // This removes the link and not its target; otherwise the next write would go through it into
    // the moved key.
    std::filesystem::remove(file);
    Prova::scriviFile(file, std::string(31, 'k'));
    ::chmod(file.c_str(), 0600);
    EXPECT_FALSE(Sigillo::valido("m", *s));
}

TEST(LuoghiDelicati, Generi) {
    Prova::Casa c;
    const std::string h = c.casa(), p = h + "/Projects/app";
    using G = LuoghiDelicati::Genere;
    struct Caso {
        std::string percorso;
        G genere;
    };
    // The test creates none of these files, so the kind has to come from the path. Place matters
    // as well as name: .bashrc counts directly in the home but not in the project below it.
    const Caso casi[] = {
        {h + "/.bashrc", G::avvioShell},
        {h + "/.zshenv", G::avvioShell},
        {h + "/.bashrc.d/x.sh", G::avvioShell},
        {h + "/.config/fish/conf.d/x.fish", G::avvioShell},
        {h + "/.config/autostart/x.desktop", G::autostart},
        {h + "/.config/systemd/user/x.timer", G::unitaUtente},
        {h + "/.local/share/systemd/user/x.service", G::unitaUtente},
        {h + "/.config/environment.d/x.conf", G::ambienteSessione},
        {h + "/.pam_environment", G::ambienteSessione},
        {"/var/spool/cron/crontabs/io", G::crontab},
        {h + "/.local/bin/claude", G::programmiUtente},
        {h + "/bin/x", G::programmiUtente},
        {p + "/.git/hooks/pre-commit", G::gitHook},
        {p + "/.husky/pre-push", G::gitHook},
        {p + "/.envrc", G::direnv},
        {p + "/.claude/settings.local.json", G::impostazioniAgente},
        {h + "/.claude.json", G::impostazioniAgente},
        {h + "/.codex/config.toml", G::impostazioniAgente},
        {h + "/.ssh/authorized_keys", G::chiavi},
        {h + "/.gnupg/gpg.conf", G::chiavi},
        {h + "/.netrc", G::chiavi},
        // Neighbours that only look alike.
        {h + "/.bashrc.bak", G::nessuno},
        {p + "/.bashrc", G::nessuno},
        {h + "/.config/autostart-old/x.desktop", G::nessuno},
        {h + "/.config/app/x.ini", G::nessuno},
        {h + "/.local/binari/x", G::nessuno},
        {p + "/git/hooks/x", G::nessuno},
        {p + "/src/run.sh", G::nessuno},
        {p + "/claude/x.md", G::nessuno},
    };
    for (const Caso& k : casi) EXPECT_EQ(LuoghiDelicati::genere(k.percorso), k.genere) << k.percorso;

    // The configuration home moved: its autostart is the one started.
    Prova::Ambiente a({{"XDG_CONFIG_HOME", h + "/conf"}});
    // The loop has already called genere under the earlier environment, so a configuration folder
    // remembered from those calls would fail here.
    EXPECT_EQ(LuoghiDelicati::genere(h + "/conf/autostart/x.desktop"), G::autostart);
    EXPECT_EQ(LuoghiDelicati::genere(h + "/conf/systemd/user/x.service"), G::unitaUtente);
}

} // namespace
