// The catalogue's entries: every program the check knows by name, with its options.
// Built into the program (a hook run pays nothing to set it up). A program not here may
// write every path it names; readers are kept short on purpose: a program wrongly listed
// as one would let writes through.
#include "programmi_interno.h"

#include <algorithm>
#include <array>

namespace Programmi::Interno {
namespace {

using V = Valore;
using C = Classe;

// ---- git ------------------------------------------------------------------------------------
// The options of the subcommands the check reads, as `git <subcommand> -h` lists them
// (tests/programmi_test.cpp compares them with the installed git).
constexpr Opzione git_reset[] = {
    {"quiet", 'q', Valore::nessuno},
    {"no-refresh", 0, Valore::nessuno},
    {"mixed", 0, Valore::nessuno},
    {"soft", 0, Valore::nessuno},
    {"hard", 0, Valore::nessuno},
    {"merge", 0, Valore::nessuno},
    {"keep", 0, Valore::nessuno},
    {"recurse-submodules", 0, Valore::attaccato},
    {"patch", 'p', Valore::nessuno},
    {"intent-to-add", 'N', Valore::nessuno},
    {"pathspec-from-file", 0, Valore::richiesto},
    {"pathspec-file-nul", 0, Valore::nessuno},
};
// leggiGit asks for these options by canonical name: the long name when the entry has one (-f is
// asked as --force), the letter when it has none (-b, -B). Which ones take a value decides which
// operand comes first: in `git checkout --conflict merge main` the value is `merge`, so `main` is
// operand 0 and is taken for a branch. Read as a flag, --conflict would push `main` to operand 1,
// and percorsiDiCheckout would call it a path.
constexpr Opzione git_checkout[] = {
    {"", 'b', Valore::richiesto},
    {"", 'B', Valore::richiesto},
    {"", 'l', Valore::nessuno},
    {"guess", 0, Valore::nessuno},
    {"overlay", 0, Valore::nessuno},
    {"quiet", 'q', Valore::nessuno},
    {"recurse-submodules", 0, Valore::attaccato},
    {"progress", 0, Valore::nessuno},
    {"merge", 'm', Valore::nessuno},
    {"conflict", 0, Valore::richiesto},
    {"detach", 'd', Valore::nessuno},
    {"track", 't', Valore::attaccato},
    {"force", 'f', Valore::nessuno},
    {"orphan", 0, Valore::richiesto},
    {"overwrite-ignore", 0, Valore::nessuno},
    {"ignore-other-worktrees", 0, Valore::nessuno},
    {"ours", '2', Valore::nessuno},
    {"theirs", '3', Valore::nessuno},
    {"patch", 'p', Valore::nessuno},
    {"ignore-skip-worktree-bits", 0, Valore::nessuno},
    {"pathspec-from-file", 0, Valore::richiesto},
    {"pathspec-file-nul", 0, Valore::nessuno},
};
// --source has to take its value: in `git restore -s HEAD~1 a.txt` leggiGit reports the operands
// as lost paths, and HEAD~1 must not be among them. --staged and --worktree are told apart because
// the index alone loses no work in the tree: -S reports nothing, while -SW restores the tree too
// and is reported.
constexpr Opzione git_restore[] = {
    {"source", 's', Valore::richiesto},
    {"staged", 'S', Valore::nessuno},
    {"worktree", 'W', Valore::nessuno},
    {"ignore-unmerged", 0, Valore::nessuno},
    {"overlay", 0, Valore::nessuno},
    {"quiet", 'q', Valore::nessuno},
    {"recurse-submodules", 0, Valore::attaccato},
    {"progress", 0, Valore::nessuno},
    {"merge", 'm', Valore::nessuno},
    {"conflict", 0, Valore::richiesto},
    {"ours", '2', Valore::nessuno},
    {"theirs", '3', Valore::nessuno},
    {"patch", 'p', Valore::nessuno},
    {"ignore-skip-worktree-bits", 0, Valore::nessuno},
    {"pathspec-from-file", 0, Valore::richiesto},
    {"pathspec-file-nul", 0, Valore::nessuno},
};
// --dry-run and --interactive are listed beside --force because leggiGit lets either one cancel
// the loss: `git clean -fdn` is grouped, yet reads as a dry run. --exclude takes a value, so in
// `git clean -f -e '*.log' build` the reported path is `build` alone.
constexpr Opzione git_clean[] = {
    {"quiet", 'q', Valore::nessuno},
    {"dry-run", 'n', Valore::nessuno},
    {"force", 'f', Valore::nessuno},
    {"interactive", 'i', Valore::nessuno},
    {"", 'd', Valore::nessuno},
    {"exclude", 'e', Valore::richiesto},
    {"", 'x', Valore::nessuno},
    {"", 'X', Valore::nessuno},
};
// -D has no long name and stays apart from --delete, so leggiGit tests both spellings of a forced
// deletion: -D, or --delete together with --force. --no-contains and --no-merged are entries in
// their own right, with a value; they are not the negations of --contains and --merged.
constexpr Opzione git_branch[] = {
    {"verbose", 'v', Valore::nessuno},
    {"quiet", 'q', Valore::nessuno},
    {"track", 't', Valore::attaccato},
    {"set-upstream-to", 'u', Valore::richiesto},
    {"unset-upstream", 0, Valore::nessuno},
    {"color", 0, Valore::attaccato},
    {"remotes", 'r', Valore::nessuno},
    {"contains", 0, Valore::richiesto},
    {"no-contains", 0, Valore::richiesto},
    {"abbrev", 0, Valore::attaccato},
    {"all", 'a', Valore::nessuno},
    {"delete", 'd', Valore::nessuno},
    {"", 'D', Valore::nessuno},
    {"move", 'm', Valore::nessuno},
    {"", 'M', Valore::nessuno},
    {"copy", 'c', Valore::nessuno},
    {"", 'C', Valore::nessuno},
    {"list", 'l', Valore::nessuno},
    {"show-current", 0, Valore::nessuno},
    {"create-reflog", 0, Valore::nessuno},
    {"edit-description", 0, Valore::nessuno},
    {"force", 'f', Valore::nessuno},
    {"merged", 0, Valore::richiesto},
    {"no-merged", 0, Valore::richiesto},
    {"column", 0, Valore::attaccato},
    {"sort", 0, Valore::richiesto},
    {"points-at", 0, Valore::richiesto},
    {"ignore-case", 'i', Valore::nessuno},
    {"recurse-submodules", 0, Valore::nessuno},
    {"format", 0, Valore::richiesto},
};
// --cached makes git remove the paths from the index and leave the files in the tree, so it has to
// be known by name. The value of --pathspec-from-file is a list of paths and must not be counted
// as a path to delete.
constexpr Opzione git_rm[] = {
    {"dry-run", 'n', Valore::nessuno},
    {"quiet", 'q', Valore::nessuno},
    {"cached", 0, Valore::nessuno},
    {"force", 'f', Valore::nessuno},
    {"", 'r', Valore::nessuno},
    {"ignore-unmatch", 0, Valore::nessuno},
    {"sparse", 0, Valore::nessuno},
    {"pathspec-from-file", 0, Valore::richiesto},
    {"pathspec-file-nul", 0, Valore::nessuno},
};
// No option here takes a value, so the words left over are the sources followed by the
// destination.
constexpr Opzione git_mv[] = {
    {"verbose", 'v', Valore::nessuno},
    {"dry-run", 'n', Valore::nessuno},
    {"force", 'f', Valore::nessuno},
    {"", 'k', Valore::nessuno},
    {"sparse", 0, Valore::nessuno},
};
// The last member set to true on --file marks a value that names a file the command writes; --blob
// also takes a value but names an object git reads, so it has no mark. The operands are a
// setting's name and value, not paths.
constexpr Opzione git_config[] = {
    {"global", 0, Valore::nessuno},
    {"system", 0, Valore::nessuno},
    {"local", 0, Valore::nessuno},
    {"worktree", 0, Valore::nessuno},
    {"file", 'f', Valore::richiesto, true},
    {"blob", 0, Valore::richiesto},
    {"get", 0, Valore::nessuno},
    {"get-all", 0, Valore::nessuno},
    {"get-regexp", 0, Valore::nessuno},
    {"get-urlmatch", 0, Valore::nessuno},
    {"replace-all", 0, Valore::nessuno},
    {"add", 0, Valore::nessuno},
    {"unset", 0, Valore::nessuno},
    {"unset-all", 0, Valore::nessuno},
    {"rename-section", 0, Valore::nessuno},
    {"remove-section", 0, Valore::nessuno},
    {"list", 'l', Valore::nessuno},
    {"fixed-value", 0, Valore::nessuno},
    {"edit", 'e', Valore::nessuno},
    {"get-color", 0, Valore::nessuno},
    {"get-colorbool", 0, Valore::nessuno},
    {"type", 't', Valore::richiesto},
    {"bool", 0, Valore::nessuno},
    {"int", 0, Valore::nessuno},
    {"bool-or-int", 0, Valore::nessuno},
    {"bool-or-str", 0, Valore::nessuno},
    {"path", 0, Valore::nessuno},
    {"expiry-date", 0, Valore::nessuno},
    {"null", 'z', Valore::nessuno},
    {"name-only", 0, Valore::nessuno},
    {"includes", 0, Valore::nessuno},
    {"show-origin", 0, Valore::nessuno},
    {"show-scope", 0, Valore::nessuno},
    {"default", 0, Valore::richiesto},
};
// leggiGit asks for --discard-changes and --force separately, since the two are separate entries
// with separate names. The values of -c and -C are new branch names; they must not be left among
// the operands.
constexpr Opzione git_switch[] = {
    {"create", 'c', Valore::richiesto},
    {"force-create", 'C', Valore::richiesto},
    {"guess", 0, Valore::nessuno},
    {"discard-changes", 0, Valore::nessuno},
    {"quiet", 'q', Valore::nessuno},
    {"recurse-submodules", 0, Valore::attaccato},
    {"progress", 0, Valore::nessuno},
    {"merge", 'm', Valore::nessuno},
    {"conflict", 0, Valore::richiesto},
    {"detach", 'd', Valore::nessuno},
    {"track", 't', Valore::attaccato},
    {"force", 'f', Valore::nessuno},
    {"orphan", 0, Valore::richiesto},
    {"overwrite-ignore", 0, Valore::nessuno},
    {"ignore-other-worktrees", 0, Valore::nessuno},
};
// The message options take a value so that the text of `git commit -am 'fix a' b.txt` is not read
// as a path: `a` is a flag, `m` takes the next word, and b.txt is the operand. -S and -u take a
// value only when it is attached, so the word after them stays an operand.
constexpr Opzione git_commit[] = {
    {"quiet", 'q', Valore::nessuno},
    {"verbose", 'v', Valore::nessuno},
    {"file", 'F', Valore::richiesto},
    {"author", 0, Valore::richiesto},
    {"date", 0, Valore::richiesto},
    {"message", 'm', Valore::richiesto},
    {"reedit-message", 'c', Valore::richiesto},
    {"reuse-message", 'C', Valore::richiesto},
    {"fixup", 0, Valore::richiesto},
    {"squash", 0, Valore::richiesto},
    {"reset-author", 0, Valore::nessuno},
    {"trailer", 0, Valore::richiesto},
    {"signoff", 's', Valore::nessuno},
    {"template", 't', Valore::richiesto},
    {"edit", 'e', Valore::nessuno},
    {"cleanup", 0, Valore::richiesto},
    {"status", 0, Valore::nessuno},
    {"gpg-sign", 'S', Valore::attaccato},
    {"all", 'a', Valore::nessuno},
    {"include", 'i', Valore::nessuno},
    {"interactive", 0, Valore::nessuno},
    {"patch", 'p', Valore::nessuno},
    {"only", 'o', Valore::nessuno},
    {"no-verify", 'n', Valore::nessuno},
    {"dry-run", 0, Valore::nessuno},
    {"short", 0, Valore::nessuno},
    {"branch", 0, Valore::nessuno},
    {"ahead-behind", 0, Valore::nessuno},
    {"porcelain", 0, Valore::nessuno},
    {"long", 0, Valore::nessuno},
    {"null", 'z', Valore::nessuno},
    {"amend", 0, Valore::nessuno},
    {"no-post-rewrite", 0, Valore::nessuno},
    {"untracked-files", 'u', Valore::attaccato},
    {"pathspec-from-file", 0, Valore::richiesto},
    {"pathspec-file-nul", 0, Valore::nessuno},
};
// leggiGit looks for "+ref" and ":ref" from operand 1 on, because operand 0 is the remote. So a
// wrong value kind here hides a forced push: with --signed as an attached value, `git push
// --signed origin +main` has +main at operand 1. If --signed took the next word, +main would
// become operand 0 and be passed over.
constexpr Opzione git_push[] = {
    {"verbose", 'v', Valore::nessuno},
    {"quiet", 'q', Valore::nessuno},
    {"repo", 0, Valore::richiesto},
    {"all", 0, Valore::nessuno},
    {"mirror", 0, Valore::nessuno},
    {"delete", 'd', Valore::nessuno},
    {"tags", 0, Valore::nessuno},
    {"dry-run", 'n', Valore::nessuno},
    {"porcelain", 0, Valore::nessuno},
    {"force", 'f', Valore::nessuno},
    {"force-with-lease", 0, Valore::attaccato},
    {"force-if-includes", 0, Valore::nessuno},
    {"recurse-submodules", 0, Valore::richiesto},
    {"thin", 0, Valore::nessuno},
    {"receive-pack", 0, Valore::richiesto},
    {"exec", 0, Valore::richiesto},
    {"set-upstream", 'u', Valore::nessuno},
    {"progress", 0, Valore::nessuno},
    {"prune", 0, Valore::nessuno},
    {"no-verify", 0, Valore::nessuno},
    {"follow-tags", 0, Valore::nessuno},
    {"signed", 0, Valore::attaccato},
    {"atomic", 0, Valore::nessuno},
    {"push-option", 'o', Valore::richiesto},
    {"ipv4", '4', Valore::nessuno},
    {"ipv6", '6', Valore::nessuno},
};
// The order matters: sGitStashSave takes the first seven entries, up to --message, as the options
// of `git stash save`. An entry that only push knows belongs after them, and one that both know
// needs the count there changed. sGitStash uses the whole table too, for `git stash` with no
// subcommand.
constexpr Opzione git_stash_push[] = {
    {"keep-index", 'k', Valore::nessuno},
    {"staged", 'S', Valore::nessuno},
    {"patch", 'p', Valore::nessuno},
    {"quiet", 'q', Valore::nessuno},
    {"include-untracked", 'u', Valore::nessuno},
    {"all", 'a', Valore::nessuno},
    {"message", 'm', Valore::richiesto},
    {"pathspec-from-file", 0, Valore::richiesto},
    {"pathspec-file-nul", 0, Valore::nessuno},
};
// The loss in `git stash drop` comes from the subcommand's name, which leggiGit reads as the
// second subcommand; no option here changes it.
constexpr Opzione git_stash_drop[] = {
    {"quiet", 'q', Valore::nessuno},
};
// The operand is the stash to take; --index is a flag, so a word after it is still that operand.
constexpr Opzione git_stash_pop[] = {
    {"quiet", 'q', Valore::nessuno},
    {"index", 0, Valore::nessuno},
};
// The same options as pop, in a table of its own, so that each can be compared with its own
// subcommand's help and change apart from the other.
constexpr Opzione git_stash_apply[] = {
    {"quiet", 'q', Valore::nessuno},
    {"index", 0, Valore::nessuno},
};
// Both are flags; the operand names a stash, not a file.
constexpr Opzione git_stash_show[] = {
    {"include-untracked", 'u', Valore::nessuno},
    {"only-untracked", 0, Valore::nessuno},
};
// The path of the new tree is the first operand, and it is found only if -b, -B and --reason take
// their values: in `git worktree add -b nuovo ../dir main` the path is ../dir, not `nuovo`.
// --track is a plain flag here, unlike checkout's.
constexpr Opzione git_worktree_add[] = {
    {"force", 'f', Valore::nessuno},
    {"", 'b', Valore::richiesto},
    {"", 'B', Valore::richiesto},
    {"detach", 'd', Valore::nessuno},
    {"checkout", 0, Valore::nessuno},
    {"lock", 0, Valore::nessuno},
    {"reason", 0, Valore::richiesto},
    {"quiet", 'q', Valore::nessuno},
    {"track", 0, Valore::nessuno},
    {"guess-remote", 0, Valore::nessuno},
};
// leggiGit reports a loss for `git worktree remove` only when this option is on: without it git
// refuses a tree that has changes.
constexpr Opzione git_worktree_remove[] = {
    {"force", 'f', Valore::nessuno},
};
// The two operands are the tree's present place and its new one.
constexpr Opzione git_worktree_move[] = {
    {"force", 'f', Valore::nessuno},
};
// --reason takes free text; read as a flag it would leave that text among the operands, as if it
// were the tree to lock.
constexpr Opzione git_worktree_lock[] = {
    {"reason", 0, Valore::richiesto},
};
// --expire takes a time, which must not be left as an operand.
constexpr Opzione git_worktree_prune[] = {
    {"dry-run", 'n', Valore::nessuno},
    {"verbose", 'v', Valore::nessuno},
    {"expire", 0, Valore::richiesto},
};
// -z has no long name, so it is known by its letter, where commit and config call the same letter
// --null.
constexpr Opzione git_worktree_list[] = {
    {"porcelain", 0, Valore::nessuno},
    {"verbose", 'v', Valore::nessuno},
    {"expire", 0, Valore::richiesto},
    {"", 'z', Valore::nessuno},
};

// The values here decide where the subcommand is: in `git -C sub -c clean.requireForce=false clean
// -d`, if -C were a flag, `sub` would be read as the subcommand. impostazione then takes the value
// of each -c marked as global and keeps the last one for a name. --exec-path takes a value only
// after "=", so the word following it is still looked at as a subcommand.
constexpr Opzione git_globali[] = {
    {"", 'C', V::richiesto},          {"", 'c', V::richiesto},
    {"git-dir", 0, V::richiesto},     {"work-tree", 0, V::richiesto},
    {"namespace", 0, V::richiesto},   {"exec-path", 0, V::attaccato},
    {"config-env", 0, V::richiesto},  {"super-prefix", 0, V::richiesto},
    {"list-cmds", 0, V::richiesto},   {"paginate", 'p', V::nessuno},
    {"no-pager", 'P', V::nessuno},    {"no-replace-objects", 0, V::nessuno},
    {"bare", 0, V::nessuno},          {"literal-pathspecs", 0, V::nessuno},
    {"glob-pathspecs", 0, V::nessuno}, {"noglob-pathspecs", 0, V::nessuno},
    {"icase-pathspecs", 0, V::nessuno}, {"no-optional-locks", 0, V::nessuno},
    {"no-lazy-fetch", 0, V::nessuno}, {"html-path", 0, V::nessuno},
    {"man-path", 0, V::nessuno},      {"info-path", 0, V::nessuno},
    {"version", 'v', V::nessuno},     {"help", 'h', V::nessuno},
};

// Subcommands not listed below: options read without knowing which take a value.
constexpr Specifica git_altro{{}, {}, true, true, true};

// Shared by the subcommands that print a diff, a log or an archive: the option marked as naming a
// written file is what makes a mostly reading command write.
constexpr Opzione git_uscita[] = {
    {"output", 'o', V::richiesto, true},
};

// Every specification of a git subcommand has the same three flags on: options may follow
// operands, long names may be shortened, and "--no-" turns an option off. So `git reset --har`
// reaches leggiGit as --hard, and attiva can let a later --no-hard win. The empty member before
// them is the list of nested subcommands.
constexpr Specifica sGitReset{git_reset, {}, true, true, true};
// Options may follow the operands, so `git checkout main -f` is read as forced. The end of options
// still counts: after "--", percorsiDiCheckout takes the words as paths.
constexpr Specifica sGitCheckout{git_checkout, {}, true, true, true};
// `git restore a.txt --staged` reads the same as with the option first, so it is not reported as a
// loss in the tree.
constexpr Specifica sGitRestore{git_restore, {}, true, true, true};
// `git clean build -f` has --force on although it comes last, with `build` as the path reported.
constexpr Specifica sGitClean{git_clean, {}, true, true, true};
// `git branch old -D` is a deletion as much as `git branch -D old`.
constexpr Specifica sGitBranch{git_branch, {}, true, true, true};
constexpr Specifica sGitRm{git_rm, {}, true, true, true};
// Options may stand after the destination, so the last operand is the destination, not simply the
// last word.
constexpr Specifica sGitMv{git_mv, {}, true, true, true};
constexpr Specifica sGitConfig{git_config, {}, true, true, true};
// `git switch main --discard` is shortened but matches one name of the table, --discard-changes,
// and is read as that.
constexpr Specifica sGitSwitch{git_switch, {}, true, true, true};
constexpr Specifica sGitCommit{git_commit, {}, true, true, true};
// People often add the option at the end: `git push origin main --force` has to read the same as
// `git push --force origin main`, with `origin` still operand 0.
constexpr Specifica sGitPush{git_push, {}, true, true, true};
// Options not in this short table are still read, but without knowing whether they take a value.
constexpr Specifica sGitUscita{git_uscita, {}, true, true, true};
constexpr Specifica sGitStashPush{git_stash_push, {}, true, true, true};
// A view of the first seven entries of git_stash_push, from --keep-index to --message: `save`
// takes no paths, so the two --pathspec options are left out. The count must follow that table
// when entries are added before --message.
constexpr Specifica sGitStashSave{std::span<const Opzione>(git_stash_push, 7), {}, true, true, true};
constexpr Specifica sGitStashDrop{git_stash_drop, {}, true, true, true};
constexpr Specifica sGitStashPop{git_stash_pop, {}, true, true, true};
constexpr Specifica sGitStashApply{git_stash_apply, {}, true, true, true};
constexpr Specifica sGitStashShow{git_stash_show, {}, true, true, true};
constexpr Specifica sGitWorktreeAdd{git_worktree_add, {}, true, true, true};
// `git worktree remove ../dir --force` is read as forced too, wherever the option stands.
constexpr Specifica sGitWorktreeRemove{git_worktree_remove, {}, true, true, true};
constexpr Specifica sGitWorktreeMove{git_worktree_move, {}, true, true, true};
constexpr Specifica sGitWorktreeLock{git_worktree_lock, {}, true, true, true};
constexpr Specifica sGitWorktreePrune{git_worktree_prune, {}, true, true, true};
constexpr Specifica sGitWorktreeList{git_worktree_list, {}, true, true, true};

// leggiGit finds these names as the second subcommand, after "stash", and reports `drop` and
// `clear` as losses; the class covers the rest. `pop`, `apply` and `branch` change files in the
// tree, so they write. `create` makes a stash commit without touching the tree or the list of
// stashes, so it counts as a reader.
constexpr Sottocomando git_stash_sotto[] = {
    {"push", C::scrittore, &sGitStashPush},   {"save", C::scrittore, &sGitStashSave},
    {"drop", C::scrittore, &sGitStashDrop},   {"pop", C::scrittore, &sGitStashPop},
    {"apply", C::scrittore, &sGitStashApply}, {"clear", C::scrittore, &git_altro},
    {"list", C::lettore, &git_altro},         {"show", C::lettore, &sGitStashShow},
    {"branch", C::scrittore, &git_altro},     {"create", C::lettore, &git_altro},
    {"store", C::scrittore, &git_altro},
};
// "git stash" with options and no subcommand is "git stash push".
constexpr Specifica sGitStash{git_stash_push, git_stash_sotto, true, true, true};

// The class says what becomes of the operands: `remove` deletes the directory named, `move` writes
// at its second operand, and `list` touches nothing.
constexpr Sottocomando git_worktree_sotto[] = {
    {"add", C::scrittore, &sGitWorktreeAdd},       {"remove", C::cancellatore, &sGitWorktreeRemove},
    {"move", C::copiatore, &sGitWorktreeMove},     {"lock", C::scrittore, &sGitWorktreeLock},
    {"unlock", C::scrittore, &git_altro},          {"prune", C::scrittore, &sGitWorktreePrune},
    {"list", C::lettore, &sGitWorktreeList},       {"repair", C::scrittore, &git_altro},
};
// The last three members deal with a word that is not in git_worktree_sotto: it is still taken as
// a subcommand, classed as a writer and read with git_altro, as its options are unknown. sGitStash
// leaves them out, since there a bare `git stash` with options means push.
constexpr Specifica sGitWorktree{{}, git_worktree_sotto, true, true, true, false, true, C::scrittore, &git_altro};

// The class tells what happens to files named in the words, not what git loses: `push`, `branch`
// and `commit` are readers here, and leggiGit is what reports a rewritten remote or a deleted
// branch. It also reads `update-ref`, which is not in this list and so gets git_altro through
// sGit; with no table to join the two spellings, it asks for both -d and --delete.
constexpr Sottocomando git_sotto[] = {
    {"reset", C::scrittore, &sGitReset},
    {"checkout", C::scrittore, &sGitCheckout},
    {"restore", C::scrittore, &sGitRestore},
    {"clean", C::scrittore, &sGitClean},
    {"stash", C::scrittore, &sGitStash},
    {"push", C::lettore, &sGitPush},
    {"branch", C::lettore, &sGitBranch},
    {"rm", C::cancellatore, &sGitRm},
    {"mv", C::copiatore, &sGitMv},
    {"worktree", C::scrittore, &sGitWorktree},
    {"config", C::scrittore, &sGitConfig},
    {"switch", C::scrittore, &sGitSwitch},
    {"commit", C::lettore, &sGitCommit},
    {"diff", C::lettore, &sGitUscita},
    {"log", C::lettore, &sGitUscita},
    {"show", C::lettore, &sGitUscita},
    {"format-patch", C::scrittore, &sGitUscita},
    {"archive", C::scrittore, &sGitUscita},
    {"clone", C::copiatore, &git_altro},
    {"apply", C::scrittore, &git_altro},
    {"am", C::scrittore, &git_altro},
    {"init", C::scrittore, &git_altro},
    {"merge", C::scrittore, &git_altro},
    {"pull", C::scrittore, &git_altro},
    {"rebase", C::scrittore, &git_altro},
    {"cherry-pick", C::scrittore, &git_altro},
    {"revert", C::scrittore, &git_altro},
    {"bundle", C::scrittore, &git_altro},
    {"submodule", C::scrittore, &git_altro},
};
// Global options only before the subcommand, spelled out whole (git reads them itself).
constexpr Specifica sGit{git_globali, git_sotto, false, false, false, false, true, C::lettore, &git_altro};

// ---- services, containers, packages ------------------------------------------------------------

constexpr Opzione systemctl_opzioni[] = {
    {"type", 't', V::richiesto},        {"state", 0, V::richiesto},     {"property", 'p', V::richiesto},
    {"all", 'a', V::nessuno},           {"recursive", 'r', V::nessuno}, {"full", 'l', V::nessuno},
    {"job-mode", 0, V::richiesto},      {"quiet", 'q', V::nessuno},     {"no-block", 0, V::nessuno},
    {"user", 0, V::nessuno},            {"system", 0, V::nessuno},      {"global", 0, V::nessuno},
    {"host", 'H', V::richiesto},        {"machine", 'M', V::richiesto}, {"no-pager", 0, V::nessuno},
    {"kill-whom", 0, V::richiesto},     {"kill-value", 0, V::richiesto}, {"signal", 's', V::richiesto},
    {"what", 0, V::richiesto},          {"force", 'f', V::nessuno},     {"message", 0, V::richiesto},
    {"now", 0, V::nessuno},             {"root", 0, V::richiesto},      {"image", 0, V::richiesto},
    {"runtime", 0, V::nessuno},         {"preset-mode", 0, V::richiesto}, {"lines", 'n', V::richiesto},
    {"output", 'o', V::richiesto},      {"timestamp", 0, V::richiesto}, {"boot-loader-entry", 0, V::richiesto},
    {"boot-loader-menu", 0, V::richiesto}, {"reboot-argument", 0, V::richiesto}, {"legend", 0, V::richiesto},
    {"no-legend", 0, V::nessuno},       {"value", 0, V::nessuno},       {"wait", 0, V::nessuno},
    {"dry-run", 0, V::nessuno},         {"no-ask-password", 0, V::nessuno},
};
// No entry has a specification of its own: one table of options covers them. What changes units,
// the manager's environment or the machine's power state is `servizi`; `edit` opens an editor on a
// unit file, and the queries are readers.
constexpr Sottocomando systemctl_sotto[] = {
    {"start", C::servizi},        {"stop", C::servizi},           {"restart", C::servizi},
    {"reload", C::servizi},       {"try-restart", C::servizi},    {"reload-or-restart", C::servizi},
    {"kill", C::servizi},         {"isolate", C::servizi},        {"enable", C::servizi},
    {"disable", C::servizi},      {"mask", C::servizi},           {"unmask", C::servizi},
    {"link", C::servizi},         {"revert", C::servizi},         {"preset", C::servizi},
    {"daemon-reload", C::servizi}, {"set-environment", C::servizi}, {"unset-environment", C::servizi},
    {"import-environment", C::servizi}, {"edit", C::editor},      {"status", C::lettore},
    {"show", C::lettore},         {"cat", C::lettore},            {"list-units", C::lettore},
    {"list-unit-files", C::lettore}, {"list-timers", C::lettore}, {"is-active", C::lettore},
    {"is-enabled", C::lettore},   {"is-failed", C::lettore},      {"show-environment", C::lettore},
    {"poweroff", C::servizi},     {"reboot", C::servizi},         {"halt", C::servizi},
    {"suspend", C::servizi},      {"hibernate", C::servizi},
};
// An unlisted verb is taken as a subcommand and classed as one that acts on services, so a missing
// reader errs on the side of caution.
constexpr Specifica sSystemctl{systemctl_opzioni, systemctl_sotto, true, true, false, false, true, C::servizi};

// These stand before the subcommand, and the letters mean other things after it: -H takes a host
// here and -l a log level, while in docker_run -l is a label. A value read as a flag would be
// taken for the subcommand: in `docker -c remoto run img`, `remoto` instead of `run`.
constexpr Opzione docker_globali[] = {
    {"config", 0, V::richiesto},   {"context", 'c', V::richiesto}, {"debug", 'D', V::nessuno},
    {"host", 'H', V::richiesto},   {"log-level", 'l', V::richiesto}, {"tls", 0, V::nessuno},
    {"tlscacert", 0, V::richiesto}, {"tlscert", 0, V::richiesto},  {"tlskey", 0, V::richiesto},
    {"tlsverify", 0, V::nessuno},
};
// The first operand is the image (for `exec`, the container), so each option with a value must be
// known: in `docker run --rm -v /a:/b img sh`, -v takes /a:/b and the image is `img`. -h is the
// host name here, not help. The plain flags allow groups such as -it.
constexpr Opzione docker_run[] = {
    {"volume", 'v', V::richiesto},   {"env", 'e', V::richiesto},     {"name", 0, V::richiesto},
    {"workdir", 'w', V::richiesto},  {"publish", 'p', V::richiesto}, {"entrypoint", 0, V::richiesto},
    {"network", 0, V::richiesto},    {"user", 'u', V::richiesto},    {"mount", 0, V::richiesto},
    {"env-file", 0, V::richiesto},   {"label", 'l', V::richiesto},   {"rm", 0, V::nessuno},
    {"interactive", 'i', V::nessuno}, {"tty", 't', V::nessuno},      {"detach", 'd', V::nessuno},
    {"privileged", 0, V::nessuno},   {"pid", 0, V::richiesto},       {"ipc", 0, V::richiesto},
    {"cap-add", 0, V::richiesto},    {"device", 0, V::richiesto},    {"platform", 0, V::richiesto},
    {"memory", 'm', V::richiesto},   {"cpus", 0, V::richiesto},      {"gpus", 0, V::richiesto},
    {"restart", 0, V::richiesto},    {"hostname", 'h', V::richiesto}, {"add-host", 0, V::richiesto},
    {"security-opt", 0, V::richiesto}, {"tmpfs", 0, V::richiesto},   {"ulimit", 0, V::richiesto},
    {"init", 0, V::nessuno},         {"pull", 0, V::richiesto},      {"volumes-from", 0, V::richiesto},
};
// With flags only, the words left are the source and the destination.
constexpr Opzione docker_cp[] = {
    {"archive", 'a', V::nessuno}, {"follow-link", 'L', V::nessuno}, {"quiet", 'q', V::nessuno},
};
// Options end at the image: in `docker run img rm -v x` the -v belongs to the rm inside the
// container and is not a volume.
constexpr Specifica sDockerRun{docker_run, {}, false, false};
// Here options may follow the two operands, so the first flag is on, unlike run's.
constexpr Specifica sDockerCp{docker_cp, {}, true, false};
// No table: for the subcommands that only print, which options take a value does not matter enough
// to list them.
constexpr Specifica sDockerAltro{{}, {}, true, false};
// `run` and `exec` share one table and both end their options at the first operand. `version` and
// `info` have no operand that is a file, so they are not even readers.
constexpr Sottocomando docker_sotto[] = {
    {"run", C::esecutore, &sDockerRun},   {"exec", C::esecutore, &sDockerRun},
    {"cp", C::copiatore, &sDockerCp},     {"ps", C::lettore, &sDockerAltro},
    {"images", C::lettore, &sDockerAltro}, {"logs", C::lettore, &sDockerAltro},
    {"inspect", C::lettore, &sDockerAltro}, {"version", C::nessuno, &sDockerAltro},
    {"info", C::nessuno, &sDockerAltro},
};
// Global options come before the subcommand. A subcommand not listed, such as `rm` or `build`,
// counts as managing containers and is read without a table. podman's entry uses this
// specification too.
constexpr Specifica sDocker{docker_globali, docker_sotto, false, false, false, false, true, C::gestore, &sDockerAltro};

// One table for the program and its subcommands, since kubectl takes these before or after the
// subcommand: `kubectl -n prova get pods` and `kubectl get pods -n prova` read the same. -f is
// --filename and takes a value; --force has no letter, so -f must not be read as a flag.
constexpr Opzione kubectl_opzioni[] = {
    {"namespace", 'n', V::richiesto}, {"context", 0, V::richiesto}, {"kubeconfig", 0, V::richiesto},
    {"server", 's', V::richiesto},    {"cluster", 0, V::richiesto}, {"user", 0, V::richiesto},
    {"selector", 'l', V::richiesto},  {"filename", 'f', V::richiesto}, {"output", 'o', V::richiesto},
    {"container", 'c', V::richiesto}, {"all-namespaces", 'A', V::nessuno}, {"stdin", 'i', V::nessuno},
    {"tty", 't', V::nessuno},         {"all", 0, V::nessuno},       {"force", 0, V::nessuno},
};
// `exec`, `run` and `attach` reach a program in a container; `cp` writes at its destination.
// `edit` is classed with the cluster's changes because it changes an object there, not a local
// file.
constexpr Sottocomando kubectl_sotto[] = {
    {"get", C::lettore},      {"describe", C::lettore}, {"logs", C::lettore},   {"explain", C::nessuno},
    {"exec", C::esecutore},   {"run", C::esecutore},    {"attach", C::esecutore}, {"cp", C::copiatore},
    {"delete", C::gestore},   {"apply", C::gestore},    {"create", C::gestore}, {"edit", C::gestore},
    {"patch", C::gestore},    {"replace", C::gestore},  {"scale", C::gestore},  {"rollout", C::gestore},
};
// A subcommand not listed counts as one that changes the cluster, such as `drain` or `label`.
constexpr Specifica sKubectl{kubectl_opzioni, kubectl_sotto, true, false, false, false, true, C::gestore};

// npm, pnpm, yarn and bun: which subcommands fetch and run a package, run a script of
// package.json, or install (and so run install scripts).
constexpr Opzione npm_opzioni[] = {
    {"prefix", 0, V::richiesto},   {"workspace", 'w', V::richiesto}, {"registry", 0, V::richiesto},
    {"cache", 0, V::richiesto},    {"userconfig", 0, V::richiesto},  {"package", 0, V::richiesto},
    {"call", 'c', V::richiesto},   {"global", 'g', V::nessuno},      {"save-dev", 'D', V::nessuno},
    {"yes", 'y', V::nessuno},      {"silent", 's', V::nessuno},      {"force", 'f', V::nessuno},
};
// The last member set to true on `exec` and `x` says that the words after them are a program with
// its arguments, so `npm exec rimraf dist` can be read by the program it runs. `run`, `test` and
// `start` do without it, since their operand is the name of a script. `init` runs a package that
// sets up the project, so it executes.
constexpr Sottocomando npm_sotto[] = {
    {"exec", C::eseguiPacchetti, nullptr, true}, {"x", C::eseguiPacchetti, nullptr, true},
    {"run", C::esecutore},          {"run-script", C::esecutore},     {"test", C::esecutore},
    {"start", C::esecutore},        {"install", C::gestore},          {"i", C::gestore},
    {"ci", C::gestore},             {"add", C::gestore},              {"uninstall", C::gestore},
    {"remove", C::gestore},         {"rm", C::gestore},               {"update", C::gestore},
    {"publish", C::gestore},        {"init", C::esecutore},           {"view", C::lettore},
    {"ls", C::lettore},             {"list", C::lettore},             {"outdated", C::lettore},
};
// Options may follow the subcommand. One not listed is classed with the installs, so it is not
// taken for a reader.
constexpr Specifica sNpm{npm_opzioni, npm_sotto, true, false, false, false, true, C::gestore};

// The letters differ from npm's, so the table is separate: -w is a flag here (--workspace-root),
// while npm's takes a workspace name. Sharing npm's table would make `pnpm -w add x` lose its
// subcommand as the value of -w.
constexpr Opzione pnpm_opzioni[] = {
    {"dir", 'C', V::richiesto},  {"filter", 'F', V::richiesto}, {"workspace-root", 'w', V::nessuno},
    {"global", 'g', V::nessuno}, {"recursive", 'r', V::nessuno}, {"package", 0, V::richiesto},
    {"silent", 's', V::nessuno},
};
// `dlx` fetches the package and runs it; `exec` runs a program already installed, so its class is
// the plainer one. Both are followed by a program and its arguments, hence the last member.
constexpr Sottocomando pnpm_sotto[] = {
    {"dlx", C::eseguiPacchetti, nullptr, true}, {"exec", C::esecutore, nullptr, true},
    {"run", C::esecutore},   {"test", C::esecutore},  {"start", C::esecutore},
    {"install", C::gestore}, {"i", C::gestore},       {"add", C::gestore},
    {"remove", C::gestore},  {"rm", C::gestore},      {"update", C::gestore},
    {"list", C::lettore},    {"ls", C::lettore},
};
// pnpm runs a script when the subcommand is not one of its own, so the class for unlisted words is
// `esecutore`, where npm's is `gestore`.
constexpr Specifica sPnpm{pnpm_opzioni, pnpm_sotto, true, false, false, false, true, C::esecutore};

// --cwd takes a directory, which would otherwise be read as the subcommand.
constexpr Opzione yarn_opzioni[] = {
    {"cwd", 0, V::richiesto}, {"package", 'p', V::richiesto}, {"silent", 's', V::nessuno},
};
// `dlx` and `exec` are followed by a program, as in pnpm's list; `info` only asks the registry.
constexpr Sottocomando yarn_sotto[] = {
    {"dlx", C::eseguiPacchetti, nullptr, true}, {"exec", C::esecutore, nullptr, true},
    {"run", C::esecutore},   {"test", C::esecutore},  {"start", C::esecutore},
    {"install", C::gestore}, {"add", C::gestore},     {"remove", C::gestore},
    {"list", C::lettore},    {"info", C::lettore},
};
// "yarn build" runs the script "build": a subcommand not listed is a script.
constexpr Specifica sYarn{yarn_opzioni, yarn_sotto, true, false, false, false, true, C::esecutore};

// -e and -p take code as their value; read as flags, they would leave the code as the first
// operand, and that is read as a script's name.
constexpr Opzione bun_opzioni[] = {
    {"cwd", 0, V::richiesto}, {"eval", 'e', V::richiesto}, {"print", 'p', V::richiesto},
    {"silent", 0, V::nessuno},
};
// `x` is followed by a package's program. `build` writes its bundle, so it is a writer rather than
// an install.
constexpr Sottocomando bun_sotto[] = {
    {"x", C::eseguiPacchetti, nullptr, true}, {"run", C::esecutore},  {"test", C::esecutore},
    {"install", C::gestore}, {"i", C::gestore}, {"add", C::gestore},   {"remove", C::gestore},
    {"rm", C::gestore},      {"build", C::scrittore},
};
// "bun file.ts" runs the file: a first operand not listed is a script or a script name.
constexpr Specifica sBun{bun_opzioni, bun_sotto, true, false};

// -C and -Z have no long name and are known by their letters. -C takes a directory and -F the
// features, so the word after either is not the subcommand: `cargo -C sub test` runs test.
constexpr Opzione cargo_opzioni[] = {
    {"package", 'p', V::richiesto}, {"manifest-path", 0, V::richiesto}, {"target-dir", 0, V::richiesto},
    {"jobs", 'j', V::richiesto},    {"features", 'F', V::richiesto},     {"bin", 0, V::richiesto},
    {"example", 0, V::richiesto},   {"release", 'r', V::nessuno},        {"target", 0, V::richiesto},
    {"", 'C', V::richiesto},        {"", 'Z', V::richiesto},             {"config", 0, V::richiesto},
    {"quiet", 'q', V::nessuno},     {"verbose", 'v', V::nessuno},        {"all-features", 0, V::nessuno},
    {"workspace", 0, V::nessuno},   {"locked", 0, V::nessuno},           {"offline", 0, V::nessuno},
};
// The single letters are cargo's own short names for build, test and run, and need entries because
// a subcommand is matched by its whole name. Compiling counts as executing, even for `check` and
// `clippy`, because a package's build script runs during it. `clean` deletes the target directory.
constexpr Sottocomando cargo_sotto[] = {
    {"run", C::esecutore},   {"build", C::esecutore},  {"b", C::esecutore},   {"test", C::esecutore},
    {"t", C::esecutore},     {"r", C::esecutore},      {"check", C::esecutore}, {"bench", C::esecutore},
    {"install", C::gestore}, {"uninstall", C::gestore}, {"clean", C::cancellatore}, {"new", C::scrittore},
    {"init", C::scrittore},  {"publish", C::gestore},  {"fmt", C::scrittore},  {"clippy", C::esecutore},
    {"tree", C::lettore},    {"metadata", C::lettore},
};
// cargo runs an unlisted subcommand as the external program cargo-<name>, so the class for those
// is `esecutore`.
constexpr Specifica sCargo{cargo_opzioni, cargo_sotto, true, true, false, false, true, C::esecutore};

// --target and --dest are marked as written, since pip puts packages there. -r and -c name files
// that are read, so they take a value without the mark.
constexpr Opzione pip_opzioni[] = {
    {"requirement", 'r', V::richiesto}, {"target", 't', V::richiesto, true}, {"prefix", 0, V::richiesto},
    {"root", 0, V::richiesto},          {"editable", 'e', V::richiesto},     {"index-url", 'i', V::richiesto},
    {"extra-index-url", 0, V::richiesto}, {"constraint", 'c', V::richiesto}, {"dest", 'd', V::richiesto, true},
    {"user", 0, V::nessuno},            {"upgrade", 'U', V::nessuno},        {"break-system-packages", 0, V::nessuno},
    {"quiet", 'q', V::nessuno},         {"verbose", 'v', V::nessuno},        {"yes", 'y', V::nessuno},
};
// `download` and `wheel` put files in a directory without installing them, so they write;
// `install` may also run a package's setup code, so it is `gestore`.
constexpr Sottocomando pip_sotto[] = {
    {"install", C::gestore}, {"uninstall", C::gestore}, {"download", C::scrittore},
    {"wheel", C::scrittore}, {"freeze", C::lettore},    {"list", C::lettore},
    {"show", C::lettore},    {"check", C::lettore},
};
// A subcommand not listed is treated like an install.
constexpr Specifica sPip{pip_opzioni, pip_sotto, true, true, false, false, true, C::gestore};

// ---- programs whose options the check reads ---------------------------------------------------

constexpr Opzione rm_opzioni[] = {
    {"force", 'f', V::nessuno},         {"interactive", 0, V::attaccato}, {"", 'i', V::nessuno},
    {"", 'I', V::nessuno},              {"recursive", 'r', V::nessuno},   {"recursive", 'R', V::nessuno},
    {"dir", 'd', V::nessuno},           {"verbose", 'v', V::nessuno},     {"one-file-system", 0, V::nessuno},
    {"no-preserve-root", 0, V::nessuno}, {"preserve-root", 0, V::attaccato},
};
// -r and -R are two entries with one long name, so `rm -Rf` and `rm -rf` give the same canonical
// names. --interactive takes a value only after "=", so in `rm --interactive x` the operand is
// still x.
constexpr Specifica sRm{rm_opzioni};

// With -t the destination is the option's value and the operands are all sources: in `cp -t dir a
// b` nothing is written at b. --backup, --update, --preserve and --reflink take a value only when
// attached, so in `cp --backup a b` both words stay operands. -b and -p are apart because, unlike
// their long counterparts, they accept no value.
constexpr Opzione cp_opzioni[] = {
    {"target-directory", 't', V::richiesto}, {"suffix", 'S', V::richiesto}, {"backup", 0, V::attaccato},
    {"", 'b', V::nessuno},                   {"recursive", 'r', V::nessuno}, {"recursive", 'R', V::nessuno},
    {"archive", 'a', V::nessuno},            {"force", 'f', V::nessuno},     {"interactive", 'i', V::nessuno},
    {"no-clobber", 'n', V::nessuno},         {"update", 'u', V::attaccato},  {"verbose", 'v', V::nessuno},
    {"no-target-directory", 'T', V::nessuno}, {"preserve", 0, V::attaccato}, {"", 'p', V::nessuno},
    {"dereference", 'L', V::nessuno},        {"no-dereference", 'P', V::nessuno}, {"symbolic-link", 's', V::nessuno},
    {"link", 'l', V::nessuno},               {"parents", 0, V::nessuno},     {"reflink", 0, V::attaccato},
    {"sparse", 0, V::richiesto},             {"strip-trailing-slashes", 0, V::nessuno}, {"one-file-system", 'x', V::nessuno},
};
// mv's entry shares this: the options with a value that matter for finding the destination (-t and
// -S) are the same in both.
constexpr Specifica sCp{cp_opzioni};

// Some letters mean other things than in cp: -n is --no-dereference here and --no-clobber there,
// -r is --relative and not --recursive. One table for both would give the wrong canonical names.
// -t names the directory of the links, as in cp.
constexpr Opzione ln_opzioni[] = {
    {"target-directory", 't', V::richiesto}, {"suffix", 'S', V::richiesto}, {"backup", 0, V::attaccato},
    {"", 'b', V::nessuno},        {"symbolic", 's', V::nessuno},  {"force", 'f', V::nessuno},
    {"no-dereference", 'n', V::nessuno}, {"relative", 'r', V::nessuno}, {"verbose", 'v', V::nessuno},
    {"no-target-directory", 'T', V::nessuno}, {"interactive", 'i', V::nessuno}, {"logical", 'L', V::nessuno},
    {"physical", 'P', V::nessuno},
};
// ln's class is `copiatore`: the link is created at the destination, so that is the path written,
// and the target is not changed.
constexpr Specifica sLn{ln_opzioni};

// The delete options are separate names, with no common canonical one, so code that asks about
// deletion has to ask for each of them. --backup-dir and --log-file are marked as written. The
// long list of values is there to find the destination: in `rsync -e 'ssh -p 22' a/ b/`, without
// -e's value the ssh command would count as a source.
constexpr Opzione rsync_opzioni[] = {
    {"delete", 0, V::nessuno},            {"delete-before", 0, V::nessuno},   {"delete-during", 0, V::nessuno},
    {"delete-delay", 0, V::nessuno},      {"delete-after", 0, V::nessuno},    {"delete-excluded", 0, V::nessuno},
    {"del", 0, V::nessuno},               {"remove-source-files", 0, V::nessuno}, {"archive", 'a', V::nessuno},
    {"recursive", 'r', V::nessuno},       {"verbose", 'v', V::nessuno},       {"compress", 'z', V::nessuno},
    {"exclude", 0, V::richiesto},         {"include", 0, V::richiesto},       {"exclude-from", 0, V::richiesto},
    {"include-from", 0, V::richiesto},    {"files-from", 0, V::richiesto},    {"filter", 'f', V::richiesto},
    {"rsh", 'e', V::richiesto},           {"rsync-path", 0, V::richiesto},    {"backup-dir", 0, V::richiesto, true},
    {"suffix", 0, V::richiesto},          {"log-file", 0, V::richiesto, true}, {"partial-dir", 0, V::richiesto},
    {"temp-dir", 'T', V::richiesto},      {"compare-dest", 0, V::richiesto},  {"link-dest", 0, V::richiesto},
    {"chmod", 0, V::richiesto},           {"chown", 0, V::richiesto},         {"max-size", 0, V::richiesto},
    {"min-size", 0, V::richiesto},        {"bwlimit", 0, V::richiesto},       {"timeout", 0, V::richiesto},
    {"port", 0, V::richiesto},            {"password-file", 0, V::richiesto}, {"info", 0, V::richiesto},
    {"debug", 0, V::richiesto},           {"out-format", 0, V::richiesto},    {"copy-dest", 0, V::richiesto},
    {"max-delete", 0, V::richiesto},      {"usermap", 0, V::richiesto},       {"groupmap", 0, V::richiesto},
    {"log-file-format", 0, V::richiesto}, {"skip-compress", 0, V::richiesto}, {"iconv", 0, V::richiesto},
    {"remote-option", 'M', V::richiesto},
    {"dry-run", 'n', V::nessuno},         {"update", 'u', V::nessuno},        {"links", 'l', V::nessuno},
    {"perms", 'p', V::nessuno},           {"times", 't', V::nessuno},         {"group", 'g', V::nessuno},
    {"owner", 'o', V::nessuno},           {"", 'D', V::nessuno},              {"human-readable", 'h', V::nessuno},
    {"progress", 0, V::nessuno},          {"", 'P', V::nessuno},              {"checksum", 'c', V::nessuno},
    {"hard-links", 'H', V::nessuno},      {"acls", 'A', V::nessuno},          {"xattrs", 'X', V::nessuno},
    {"quiet", 'q', V::nessuno},           {"backup", 'b', V::nessuno},        {"relative", 'R', V::nessuno},
    {"copy-links", 'L', V::nessuno},      {"itemize-changes", 'i', V::nessuno}, {"stats", 0, V::nessuno},
};
// rsync accepts options after the paths, so `rsync a/ b/ --delete` must leave b/ as the last
// operand.
constexpr Specifica sRsync{rsync_opzioni};

// --file is not marked as written, since that depends on the mode: with -c the archive is written,
// with -x or -t it is read. --extract and --get are two names for one mode. The values of
// --to-command, --checkpoint-action, -I and -F are commands that tar runs, not names of members.
constexpr Opzione tar_opzioni[] = {
    {"directory", 'C', V::richiesto},     {"file", 'f', V::richiesto},        {"remove-files", 0, V::nessuno},
    {"extract", 'x', V::nessuno},         {"get", 0, V::nessuno},             {"create", 'c', V::nessuno},
    {"list", 't', V::nessuno},            {"append", 'r', V::nessuno},        {"update", 'u', V::nessuno},
    {"verbose", 'v', V::nessuno},         {"gzip", 'z', V::nessuno},          {"bzip2", 'j', V::nessuno},
    {"xz", 'J', V::nessuno},              {"zstd", 0, V::nessuno},            {"auto-compress", 'a', V::nessuno},
    {"exclude", 0, V::richiesto},         {"files-from", 'T', V::richiesto},  {"exclude-from", 'X', V::richiesto},
    {"strip-components", 0, V::richiesto}, {"transform", 0, V::richiesto},    {"owner", 0, V::richiesto},
    {"group", 0, V::richiesto},           {"mode", 0, V::richiesto},          {"use-compress-program", 'I', V::richiesto},
    {"keep-old-files", 'k', V::nessuno},  {"overwrite", 0, V::nessuno},       {"unlink-first", 'U', V::nessuno},
    {"recursive-unlink", 0, V::nessuno},  {"to-stdout", 'O', V::nessuno},     {"preserve-permissions", 'p', V::nessuno},
    {"dereference", 'h', V::nessuno},     {"absolute-names", 'P', V::nessuno}, {"one-file-system", 0, V::nessuno},
    {"wildcards", 0, V::nessuno},         {"numeric-owner", 0, V::nessuno},   {"checkpoint-action", 0, V::richiesto},
    {"to-command", 0, V::richiesto},      {"info-script", 'F', V::richiesto}, {"index-file", 0, V::richiesto, true},
};
// bsdtar's entry shares this, with the same effect function.
constexpr Specifica sTar{tar_opzioni};

// sort is a reader by class, so the mark on --output is what shows its one write to a named file:
// `sort -o a.txt a.txt` reads and overwrites the same file. --check takes a value only when
// attached, so in `sort -c a.txt` the file remains an operand; -C has no value at all.
constexpr Opzione sort_opzioni[] = {
    {"output", 'o', V::richiesto, true}, {"key", 'k', V::richiesto},       {"field-separator", 't', V::richiesto},
    {"temporary-directory", 'T', V::richiesto}, {"buffer-size", 'S', V::richiesto}, {"parallel", 0, V::richiesto},
    {"files0-from", 0, V::richiesto},    {"batch-size", 0, V::richiesto},  {"compress-program", 0, V::richiesto},
    {"sort", 0, V::richiesto},           {"random-source", 0, V::richiesto}, {"reverse", 'r', V::nessuno},
    {"numeric-sort", 'n', V::nessuno},   {"unique", 'u', V::nessuno},        {"ignore-case", 'f', V::nessuno},
    {"human-numeric-sort", 'h', V::nessuno}, {"version-sort", 'V', V::nessuno}, {"general-numeric-sort", 'g', V::nessuno},
    {"month-sort", 'M', V::nessuno},     {"random-sort", 'R', V::nessuno},   {"stable", 's', V::nessuno},
    {"zero-terminated", 'z', V::nessuno}, {"ignore-leading-blanks", 'b', V::nessuno}, {"dictionary-order", 'd', V::nessuno},
    {"check", 'c', V::attaccato},        {"", 'C', V::nessuno},              {"merge", 'm', V::nessuno},
};
// GNU sort accepts `sort a.txt -o b.txt`, with the written file named after the operand.
constexpr Specifica sSort{sort_opzioni};

// grep and its kin: the options that take a value (the rest are flags).
constexpr Opzione grep_opzioni[] = {
    {"regexp", 'e', V::richiesto},        {"file", 'f', V::richiesto},          {"after-context", 'A', V::richiesto},
    {"before-context", 'B', V::richiesto}, {"context", 'C', V::richiesto},       {"max-count", 'm', V::richiesto},
    {"include", 0, V::richiesto},         {"exclude", 0, V::richiesto},         {"exclude-dir", 0, V::richiesto},
    {"exclude-from", 0, V::richiesto},    {"directories", 'd', V::richiesto},   {"devices", 'D', V::richiesto},
    {"label", 0, V::richiesto},           {"binary-files", 0, V::richiesto},    {"color", 0, V::attaccato},
    {"colour", 0, V::attaccato},          {"group-separator", 0, V::richiesto},
};
// Used for grep, egrep, fgrep and zgrep. The values must be right for the pattern to be told from
// the files: in `grep -A 3 foo a.txt` the 3 belongs to -A, and the first operand is `foo`. With -e
// or -f the pattern is in the option, and every operand is a file.
constexpr Specifica sGrep{grep_opzioni};

// Not grep's table, because the same letters differ: -r takes a replacement here and is a flag in
// grep, and --color takes the next word here (`rg --color never foo`) but only an attached value
// there. --pre names a command that rg runs on the files it searches.
constexpr Opzione rg_opzioni[] = {
    {"regexp", 'e', V::richiesto},        {"file", 'f', V::richiesto},          {"after-context", 'A', V::richiesto},
    {"before-context", 'B', V::richiesto}, {"context", 'C', V::richiesto},       {"max-count", 'm', V::richiesto},
    {"glob", 'g', V::richiesto},          {"iglob", 0, V::richiesto},           {"type", 't', V::richiesto},
    {"type-not", 'T', V::richiesto},      {"type-add", 0, V::richiesto},        {"threads", 'j', V::richiesto},
    {"max-depth", 'd', V::richiesto},     {"max-filesize", 0, V::richiesto},    {"replace", 'r', V::richiesto},
    {"color", 0, V::richiesto},           {"colors", 0, V::richiesto},          {"encoding", 'E', V::richiesto},
    {"ignore-file", 0, V::richiesto},     {"sort", 0, V::richiesto},            {"sortr", 0, V::richiesto},
    {"max-columns", 'M', V::richiesto},   {"pre", 0, V::richiesto},             {"path-separator", 0, V::richiesto},
};
// Shares grep's effect function, which works on the operands left after these values are taken
// out.
constexpr Specifica sRg{rg_opzioni};

// In `truncate -s 0 a.log` the 0 is the size and a.log the file. -r names a file whose size is
// copied; it is only read, so it must not be counted among the files cut.
constexpr Opzione truncate_opzioni[] = {
    {"size", 's', V::richiesto}, {"reference", 'r', V::richiesto}, {"no-create", 'c', V::nessuno},
    {"io-blocks", 'o', V::nessuno},
};
// The operands are the files whose size changes; the effect function named in the entry goes with
// the class `troncatore`.
constexpr Specifica sTruncate{truncate_opzioni};

// -u has no value, while --remove may take an attached one (--remove=wipe), so the two are not
// joined under one name. In `shred -n 3 -u x` the 3 is the count of passes, not a file.
constexpr Opzione shred_opzioni[] = {
    {"iterations", 'n', V::richiesto}, {"size", 's', V::richiesto},   {"random-source", 0, V::richiesto},
    {"remove", 0, V::attaccato},       {"", 'u', V::nessuno},         {"zero", 'z', V::nessuno},
    {"force", 'f', V::nessuno},        {"verbose", 'v', V::nessuno},  {"exact", 'x', V::nessuno},
};
// shred's class is `cancellatore` with or without -u: the content is overwritten and lost even if
// the file stays.
constexpr Specifica sShred{shred_opzioni};

// One program with many names, told which by an option (the words after it are that program's).
constexpr Opzione coreutils_opzioni[] = {
    {"coreutils-prog", 0, V::richiesto}, {"coreutils-prog-shebang", 0, V::richiesto},
    {"help", 0, V::nessuno},             {"version", 0, V::nessuno},
};
// Options end at the first operand, since what follows belongs to the chosen program. The name
// coreutils-prog is repeated in the entry's last member; changing it here means changing it there
// as well.
constexpr Specifica sCoreutils{coreutils_opzioni, {}, false};

// rename: perl's (an expression, then files) or util-linux's (from, to, then files).
constexpr Opzione rename_opzioni[] = {
    {"verbose", 'v', V::nessuno}, {"no-act", 'n', V::nessuno},   {"force", 'f', V::nessuno},
    {"", 'e', V::richiesto},      {"", 'E', V::richiesto},       {"null", '0', V::nessuno},
    {"nopath", 'd', V::nessuno},  {"no-overwrite", 'o', V::nessuno}, {"symlink", 's', V::nessuno},
    {"interactive", 'i', V::nessuno}, {"last", 'l', V::nessuno},
};
// The two programs share a name, so the flags of both are in one table. With -e or -E the perl
// expression is an option's value and the operands are files from the first one on; without, the
// first operand is the expression.
constexpr Specifica sRename{rename_opzioni};

// --append is what keeps the old content, so it must be known in groups too, as in `tee -ai x`. -p
// takes no value, while --output-error may take an attached one; neither uses the next word, which
// is a file to write.
constexpr Opzione tee_opzioni[] = {
    {"append", 'a', V::nessuno}, {"ignore-interrupts", 'i', V::nessuno}, {"", 'p', V::nessuno},
    {"output-error", 0, V::attaccato},
};
// Every operand of tee is written, and emptied first unless --append is on, hence the class
// `troncatore`.
constexpr Specifica sTee{tee_opzioni};

// chmod, chown and chgrp: the mode or owner first, then the files (none with --reference).
constexpr Opzione chmod_opzioni[] = {
    {"changes", 'c', V::nessuno},  {"silent", 'f', V::nessuno},      {"quiet", 0, V::nessuno},
    {"verbose", 'v', V::nessuno},  {"recursive", 'R', V::nessuno},   {"reference", 0, V::richiesto},
    {"preserve-root", 0, V::nessuno}, {"no-preserve-root", 0, V::nessuno}, {"dereference", 0, V::nessuno},
    {"no-dereference", 'h', V::nessuno}, {"", 'H', V::nessuno},      {"", 'L', V::nessuno},
    {"", 'P', V::nessuno},         {"from", 0, V::richiesto},
};
// chmod, chown and chgrp all use this, so it also holds --from, which is chown's. With --reference
// the mode or owner comes from another file, and the operands start with the files.
constexpr Specifica sChmod{chmod_opzioni};

// -i takes its suffix only when attached: in `sed -i s/a/b/ x` the script is still the first
// operand and x the file, while -i.bak has the suffix `.bak`. With -e or -f the script is in the
// option, so all the operands are files.
constexpr Opzione sed_opzioni[] = {
    {"in-place", 'i', V::attaccato},  {"expression", 'e', V::richiesto}, {"file", 'f', V::richiesto},
    {"quiet", 'n', V::nessuno},       {"silent", 0, V::nessuno},          {"regexp-extended", 'E', V::nessuno},
    {"", 'r', V::nessuno},            {"separate", 's', V::nessuno},      {"null-data", 'z', V::nessuno},
    {"line-length", 'l', V::richiesto}, {"unbuffered", 'u', V::nessuno},
};
// Used for sed and gsed. The files are read unless --in-place is on, which is what the class
// `sulPosto` stands for.
constexpr Specifica sSed{sed_opzioni};

// C++ has no arrays of length zero, so this holds one empty entry that sDd leaves out.
constexpr Opzione dd_opzioni[] = {{"", 0, V::nessuno}};
// The length 0 makes the table empty: dd has no dash options here, its words being if=, of= and
// the like, which effettoDd reads.
constexpr Specifica sDd{std::span<const Opzione>(dd_opzioni, 0)};

// find's own grammar: tests and actions with one dash, values in the next word; its
// effect function reads the actions.
constexpr Opzione find_opzioni[] = {
    {"name", 0, V::richiesto},    {"iname", 0, V::richiesto},   {"path", 0, V::richiesto},
    {"ipath", 0, V::richiesto},   {"wholename", 0, V::richiesto}, {"regex", 0, V::richiesto},
    {"iregex", 0, V::richiesto},  {"type", 0, V::richiesto},    {"xtype", 0, V::richiesto},
    {"maxdepth", 0, V::richiesto}, {"mindepth", 0, V::richiesto}, {"mtime", 0, V::richiesto},
    {"mmin", 0, V::richiesto},    {"atime", 0, V::richiesto},   {"amin", 0, V::richiesto},
    {"ctime", 0, V::richiesto},   {"cmin", 0, V::richiesto},    {"size", 0, V::richiesto},
    {"user", 0, V::richiesto},    {"group", 0, V::richiesto},   {"perm", 0, V::richiesto},
    {"newer", 0, V::richiesto},   {"samefile", 0, V::richiesto}, {"inum", 0, V::richiesto},
    {"links", 0, V::richiesto},   {"uid", 0, V::richiesto},     {"gid", 0, V::richiesto},
    {"lname", 0, V::richiesto},   {"ilname", 0, V::richiesto},  {"regextype", 0, V::richiesto},
    {"printf", 0, V::richiesto},  {"fprint", 0, V::richiesto, true}, {"fprint0", 0, V::richiesto, true},
    {"fls", 0, V::richiesto, true}, {"files0-from", 0, V::richiesto}, {"context", 0, V::richiesto},
    {"delete", 0, V::nessuno},    {"print", 0, V::nessuno},     {"print0", 0, V::nessuno},
    {"ls", 0, V::nessuno},        {"prune", 0, V::nessuno},     {"quit", 0, V::nessuno},
    {"empty", 0, V::nessuno},     {"depth", 0, V::nessuno},     {"xdev", 0, V::nessuno},
    {"mount", 0, V::nessuno},     {"follow", 0, V::nessuno},    {"not", 0, V::nessuno},
    {"and", 0, V::nessuno},       {"or", 0, V::nessuno},        {"a", 0, V::nessuno},
    {"o", 0, V::nessuno},         {"true", 0, V::nessuno},      {"false", 0, V::nessuno},
    {"readable", 0, V::nessuno},  {"writable", 0, V::nessuno},  {"executable", 0, V::nessuno},
    {"nouser", 0, V::nessuno},    {"nogroup", 0, V::nessuno},   {"daystart", 0, V::nessuno},
    {"ignore_readdir_race", 0, V::nessuno}, {"noleaf", 0, V::nessuno},
};
// The last flag reads a whole word after one dash as a long name: without it `-name` would be the
// letters n, a, m and e. Options come after the starting paths, so the first flag is on, and find
// accepts no shortened names, so the second is off.
constexpr Specifica sFind{find_opzioni, {}, true, false, false, true};

// ---- wrappers ----------------------------------------------------------------------------------

constexpr Opzione sudo_opzioni[] = {
    {"user", 'u', V::richiesto},     {"group", 'g', V::richiesto},    {"host", 'h', V::richiesto},
    {"prompt", 'p', V::richiesto},   {"close-from", 'C', V::richiesto}, {"chdir", 'D', V::richiesto},
    {"role", 'r', V::richiesto},     {"type", 't', V::richiesto},     {"command-timeout", 'T', V::richiesto},
    {"other-user", 'U', V::richiesto}, {"chroot", 'R', V::richiesto}, {"preserve-env", 0, V::attaccato},
    {"", 'E', V::nessuno},           {"askpass", 'A', V::nessuno},    {"background", 'b', V::nessuno},
    {"edit", 'e', V::nessuno},       {"set-home", 'H', V::nessuno},   {"login", 'i', V::nessuno},
    {"remove-timestamp", 'K', V::nessuno}, {"reset-timestamp", 'k', V::nessuno}, {"list", 'l', V::nessuno},
    {"non-interactive", 'n', V::nessuno}, {"preserve-groups", 'P', V::nessuno}, {"stdin", 'S', V::nessuno},
    {"shell", 's', V::nessuno},      {"version", 'V', V::nessuno},    {"validate", 'v', V::nessuno},
};
// The first operand ends sudo's options: in `sudo -u www rm -rf x` the program is `rm`, and -rf is
// read as rm's. The canonical names here are also the ones that the entry lists for a sudo that
// runs no program, such as --list and --validate.
constexpr Specifica sSudo{sudo_opzioni, {}, false};

// Letters only. -C takes a configuration file and -u a user; read as flags, their value would be
// taken for the program that runs.
constexpr Opzione doas_opzioni[] = {
    {"", 'u', V::richiesto}, {"", 'C', V::richiesto}, {"", 'n', V::nessuno},
    {"", 's', V::nessuno},   {"", 'L', V::nessuno},
};
// Options end at the program, and there are no long names to shorten.
constexpr Specifica sDoas{doas_opzioni, {}, false, false};

// --background takes a colour as its value, where sudo's option of that name is a flag; in `run0
// --background 41 rm x` the program is rm, not 41.
constexpr Opzione run0_opzioni[] = {
    {"user", 'u', V::richiesto}, {"group", 'g', V::richiesto}, {"chdir", 'D', V::richiesto},
    {"setenv", 0, V::richiesto}, {"unit", 0, V::richiesto},    {"property", 0, V::richiesto},
    {"description", 0, V::richiesto}, {"slice", 0, V::richiesto}, {"nice", 0, V::richiesto},
    {"background", 0, V::richiesto}, {"machine", 0, V::richiesto}, {"no-ask-password", 0, V::nessuno},
};
// Like sudo's, it stops at the program, so the program's own options are left to it.
constexpr Specifica sRun0{run0_opzioni, {}, false};

// --user has no letter here, and takes the next word; the other two are flags.
constexpr Opzione pkexec_opzioni[] = {
    {"user", 0, V::richiesto}, {"disable-internal-agent", 0, V::nessuno}, {"keep-cwd", 0, V::nessuno},
};
// Options end at the program, and long names must be whole.
constexpr Specifica sPkexec{pkexec_opzioni, {}, false, false};

// The values of --command and --session-command are shell code. --shell names the program that
// runs it, so its value is not the user. -p does the same as -m, but is listed under its letter.
constexpr Opzione su_opzioni[] = {
    {"command", 'c', V::richiesto},  {"session-command", 0, V::richiesto}, {"shell", 's', V::richiesto},
    {"group", 'g', V::richiesto},    {"supp-group", 'G', V::richiesto},    {"whitelist-environment", 'w', V::richiesto},
    {"login", 'l', V::nessuno},      {"preserve-environment", 'm', V::nessuno}, {"", 'p', V::nessuno},
    {"pty", 'P', V::nessuno},        {"fast", 'f', V::nessuno},
};
// Unlike the other wrappers, the options do not end at the first operand: in `su root -c 'rm x'`
// the -c follows the user and still has to be found.
constexpr Specifica sSu{su_opzioni};

// With --user runuser works like sudo and its operands are a program; without it, it works like
// su, with the code in --command. The entry names both options, so their names must stay the same
// in both places.
constexpr Opzione runuser_opzioni[] = {
    {"user", 'u', V::richiesto},     {"command", 'c', V::richiesto},  {"session-command", 0, V::richiesto},
    {"shell", 's', V::richiesto},    {"group", 'g', V::richiesto},    {"supp-group", 'G', V::richiesto},
    {"whitelist-environment", 'w', V::richiesto}, {"login", 'l', V::nessuno},
    {"preserve-environment", 'm', V::nessuno}, {"", 'p', V::nessuno}, {"pty", 'P', V::nessuno},
};
// Options end at the first operand, so that in `runuser -u www rm -f x` the -f is rm's.
constexpr Specifica sRunuser{runuser_opzioni, {}, false};

// -S holds a whole command line in a single word, which env splits itself. The signal options take
// a value only when attached, so the word after them can already be the program.
constexpr Opzione env_opzioni[] = {
    {"unset", 'u', V::richiesto},      {"chdir", 'C', V::richiesto},       {"split-string", 'S', V::richiesto},
    {"ignore-environment", 'i', V::nessuno}, {"null", '0', V::nessuno},    {"debug", 'v', V::nessuno},
    {"block-signal", 0, V::attaccato}, {"default-signal", 0, V::attaccato}, {"ignore-signal", 0, V::attaccato},
    {"list-signal-handling", 0, V::nessuno},
};
// Options end at the first operand, and NAME=value words may stand before the program: `env -u A
// B=1 rm x` unsets A, sets B and runs rm.
constexpr Specifica sEnv{env_opzioni, {}, false};

// In `nice -n 10 rm x` the 10 belongs to -n; taken as an operand, it would be read as the program.
constexpr Opzione nice_opzioni[] = {{"adjustment", 'n', V::richiesto}};
// Stops at the program, with no operand of its own before it.
constexpr Specifica sNice{nice_opzioni, {}, false};

// -p, -P and -u act on processes already running; they take a value so that a pid is not read as a
// program. In nice -n is the adjustment, here it is the level within the class.
constexpr Opzione ionice_opzioni[] = {
    {"class", 'c', V::richiesto}, {"classdata", 'n', V::richiesto}, {"pid", 'p', V::richiesto},
    {"pgid", 'P', V::richiesto},  {"uid", 'u', V::richiesto},       {"ignore", 't', V::nessuno},
};
// With `ionice -c 3 rm x` the options end at rm.
constexpr Specifica sIonice{ionice_opzioni, {}, false};

// Only -s and -k take a value. The duration is not an option but the first operand.
constexpr Opzione timeout_opzioni[] = {
    {"signal", 's', V::richiesto}, {"kill-after", 'k', V::richiesto}, {"preserve-status", 0, V::nessuno},
    {"foreground", 0, V::nessuno}, {"verbose", 'v', V::nessuno},
};
// Used with avvolgeUno: in `timeout -k 5 10 rm x` the 5 is -k's, the 10 is the operand skipped,
// and rm is the program.
constexpr Specifica sTimeout{timeout_opzioni, {}, false};

// -o takes a buffering mode such as L, not a file, so it has no mark as a written file, unlike
// time's or sort's.
constexpr Opzione stdbuf_opzioni[] = {
    {"input", 'i', V::richiesto}, {"output", 'o', V::richiesto}, {"error", 'e', V::richiesto},
};
// The first operand is the program, since all three settings are options.
constexpr Specifica sStdbuf{stdbuf_opzioni, {}, false};

// --output is marked as written: the report goes to that file, and --append only decides if the
// old content stays. Here -p is a flag for the output format.
constexpr Opzione time_opzioni[] = {
    {"format", 'f', V::richiesto}, {"output", 'o', V::richiesto, true}, {"append", 'a', V::nessuno},
    {"portability", 'p', V::nessuno}, {"verbose", 'v', V::nessuno},   {"quiet", 'q', V::nessuno},
};
// In `time -o t.txt make -o x` the second -o is after the program and belongs to make.
constexpr Specifica sTime{time_opzioni, {}, false};

// -v and -V ask where a name is found and run nothing; the entry lists them for that reason, so
// `command -v rm` is no deletion.
constexpr Opzione command_opzioni[] = {{"", 'p', V::nessuno}, {"", 'v', V::nessuno}, {"", 'V', V::nessuno}};
// Letters only, ending at the program: `command rm -v x` has rm's -v, not the one that turns the
// call into a question.
constexpr Specifica sCommand{command_opzioni, {}, false, false};

// -a takes the name the program is given as its own, so in `exec -a altro rm x` the program is rm
// and not `altro`.
constexpr Opzione exec_opzioni[] = {{"", 'a', V::richiesto}, {"", 'c', V::nessuno}, {"", 'l', V::nessuno}};
// A shell builtin, with no long options; its own end at the program.
constexpr Specifica sExec{exec_opzioni, {}, false, false};

// For programs whose own options are not listed: whatever starts with a dash before the first
// operand is read as a flag, and that operand is the program. An option that takes the next word
// as its value needs a table instead, or the value would be taken for the program.
constexpr Specifica sSoloPosix{{}, {}, false, false};

// All flags, so the first word without a dash is the program.
constexpr Opzione setsid_opzioni[] = {
    {"ctty", 'c', V::nessuno}, {"fork", 'f', V::nessuno}, {"wait", 'w', V::nessuno},
};
// In `setsid -f rm -f x` the first -f is --fork and the second is rm's.
constexpr Specifica sSetsid{setsid_opzioni, {}, false};

// Three pairs of letters differ in where the value is: -I, -E and -L take the next word, -i, -e
// and -l only an attached one. `xargs -I {} rm {}` and `xargs -i rm {}` both run rm, but if -i
// took the next word, `rm` would be its value and {} the program.
constexpr Opzione xargs_opzioni[] = {
    {"arg-file", 'a', V::richiesto},  {"delimiter", 'd', V::richiesto}, {"", 'E', V::richiesto},
    {"eof", 'e', V::attaccato},       {"", 'I', V::richiesto},           {"replace", 'i', V::attaccato},
    {"", 'L', V::richiesto},          {"max-lines", 'l', V::attaccato},  {"max-args", 'n', V::richiesto},
    {"max-procs", 'P', V::richiesto}, {"max-chars", 's', V::richiesto},  {"process-slot-var", 0, V::richiesto},
    {"null", '0', V::nessuno},        {"no-run-if-empty", 'r', V::nessuno}, {"verbose", 't', V::nessuno},
    {"interactive", 'p', V::nessuno}, {"exit", 'x', V::nessuno},         {"open-tty", 'o', V::nessuno},
    {"show-limits", 0, V::nessuno},
};
// Options end at the program. The arguments that xargs adds come from its input, so the words
// written here are not the whole command.
constexpr Specifica sXargs{xargs_opzioni, {}, false};

// --joblog and --results are marked as written. -P has no long name here although it does what
// --jobs does, so code that asks for --jobs does not see it. The many limits and delays take a
// value that would otherwise be read as the start of the command.
constexpr Opzione parallel_opzioni[] = {
    {"jobs", 'j', V::richiesto},     {"sshlogin", 'S', V::richiesto}, {"", 'N', V::richiesto},
    {"max-args", 'n', V::richiesto}, {"", 'P', V::richiesto},         {"", 'I', V::richiesto},
    {"tmpdir", 0, V::richiesto},     {"joblog", 0, V::richiesto, true}, {"results", 0, V::richiesto, true},
    {"arg-file", 'a', V::richiesto}, {"delimiter", 'd', V::richiesto}, {"colsep", 'C', V::richiesto},
    {"keep-order", 'k', V::nessuno}, {"null", '0', V::nessuno},        {"verbose", 'v', V::nessuno},
    {"dry-run", 0, V::nessuno},      {"halt", 0, V::richiesto},        {"timeout", 0, V::richiesto},
    {"", 'E', V::richiesto},         {"max-lines", 'L', V::richiesto}, {"delay", 0, V::richiesto},
    {"retries", 0, V::richiesto},    {"load", 0, V::richiesto},        {"memfree", 0, V::richiesto},
    {"tag-string", 0, V::richiesto}, {"workdir", 0, V::richiesto},     {"wd", 0, V::richiesto},
    {"basefile", 0, V::richiesto},   {"env", 0, V::richiesto},         {"limit", 0, V::richiesto},
    {"max-chars", 's', V::richiesto},
};
// Its entry has the same wrapper settings and effect function as xargs, since here too the
// arguments may come from the input.
constexpr Specifica sParallel{parallel_opzioni, {}, false};

// Downloaders: their operands are addresses, not files; the options below name the files
// they write (and the values that must not be taken for operands).
constexpr Opzione curl_opzioni[] = {
    {"output", 'o', V::richiesto, true},      {"cookie-jar", 'c', V::richiesto, true},
    {"dump-header", 'D', V::richiesto, true}, {"trace", 0, V::richiesto, true},
    {"trace-ascii", 0, V::richiesto, true},   {"stderr", 0, V::richiesto, true},
    {"libcurl", 0, V::richiesto, true},       {"etag-save", 0, V::richiesto, true},
    {"hsts", 0, V::richiesto, true},          {"alt-svc", 0, V::richiesto, true},
    {"output-dir", 0, V::richiesto},          {"remote-name", 'O', V::nessuno},
    {"remote-name-all", 0, V::nessuno},       {"remote-header-name", 'J', V::nessuno},
    {"silent", 's', V::nessuno},              {"show-error", 'S', V::nessuno},
    {"location", 'L', V::nessuno},            {"fail", 'f', V::nessuno},
    {"insecure", 'k', V::nessuno},            {"include", 'i', V::nessuno},
    {"head", 'I', V::nessuno},                {"verbose", 'v', V::nessuno},
    {"get", 'G', V::nessuno},                 {"globoff", 'g', V::nessuno},
    {"compressed", 0, V::nessuno},            {"create-dirs", 0, V::nessuno},
    {"progress-bar", '#', V::nessuno},        {"no-buffer", 'N', V::nessuno},
    {"request", 'X', V::richiesto},           {"header", 'H', V::richiesto},
    {"data", 'd', V::richiesto},              {"data-raw", 0, V::richiesto},
    {"data-binary", 0, V::richiesto},         {"data-urlencode", 0, V::richiesto},
    {"json", 0, V::richiesto},                {"form", 'F', V::richiesto},
    {"user", 'u', V::richiesto},              {"user-agent", 'A', V::richiesto},
    {"referer", 'e', V::richiesto},           {"cookie", 'b', V::richiesto},
    {"upload-file", 'T', V::richiesto},       {"config", 'K', V::richiesto},
    {"max-time", 'm', V::richiesto},          {"connect-timeout", 0, V::richiesto},
    {"retry", 0, V::richiesto},               {"write-out", 'w', V::richiesto},
    {"proxy", 'x', V::richiesto},             {"range", 'r', V::richiesto},
    {"continue-at", 'C', V::richiesto},       {"url", 0, V::richiesto},
    {"cacert", 0, V::richiesto},              {"cert", 'E', V::richiesto},
    {"key", 0, V::richiesto},                 {"resolve", 0, V::richiesto},
    {"oauth2-bearer", 0, V::richiesto},       {"unix-socket", 0, V::richiesto},
};
// The class is `nessuno` because the operands are addresses; the files come from the marked
// options. --remote-name is a flag: the file it writes is named by the address, so no option's
// value shows it.
constexpr Specifica sCurl{curl_opzioni};
// Case matters: -O is the document and -o the log, both written, while -P is only the directory
// put before the names. Files that are sent or read, such as --post-file, --body-file and
// --input-file, take a value without the mark.
constexpr Opzione wget_opzioni[] = {
    {"output-document", 'O', V::richiesto, true}, {"output-file", 'o', V::richiesto, true},
    {"append-output", 'a', V::richiesto, true},   {"save-cookies", 0, V::richiesto, true},
    {"directory-prefix", 'P', V::richiesto},      {"input-file", 'i', V::richiesto},
    {"quiet", 'q', V::nessuno},                   {"verbose", 'v', V::nessuno},
    {"no-verbose", 0, V::nessuno},                {"continue", 'c', V::nessuno},
    {"no-clobber", 0, V::nessuno},                {"recursive", 'r', V::nessuno},
    {"timestamping", 'N', V::nessuno},            {"no-check-certificate", 0, V::nessuno},
    {"show-progress", 0, V::nessuno},             {"tries", 't', V::richiesto},
    {"timeout", 'T', V::richiesto},               {"header", 0, V::richiesto},
    {"user-agent", 'U', V::richiesto},            {"user", 0, V::richiesto},
    {"password", 0, V::richiesto},                {"post-data", 0, V::richiesto},
    {"post-file", 0, V::richiesto},               {"load-cookies", 0, V::richiesto},
    {"level", 'l', V::richiesto},                 {"accept", 'A', V::richiesto},
    {"reject", 'R', V::richiesto},                {"limit-rate", 0, V::richiesto},
    {"wait", 'w', V::richiesto},                  {"body-file", 0, V::richiesto},
    {"certificate", 0, V::richiesto},             {"private-key", 0, V::richiesto},
    {"ca-certificate", 0, V::richiesto},          {"mirror", 'm', V::nessuno},
    {"page-requisites", 'p', V::nessuno},         {"no-directories", 0, V::nessuno},
    {"force-directories", 'x', V::nessuno},       {"no-host-directories", 0, V::nessuno},
    {"no-parent", 0, V::nessuno},                 {"content-disposition", 0, V::nessuno},
    {"trust-server-names", 0, V::nessuno},        {"execute", 'e', V::richiesto},
    {"base", 'B', V::richiesto},                  {"adjust-extension", 'E', V::nessuno},
    {"convert-links", 'k', V::nessuno},           {"span-hosts", 'H', V::nessuno},
    {"server-response", 'S', V::nessuno},         {"spider", 0, V::nessuno},
};
// Like curl's entry, wget's has the class `nessuno`; without -O the name of the file comes from
// the address.
constexpr Specifica sWget{wget_opzioni};

// Both values here are optional settings; the new root is an operand, not an option.
constexpr Opzione chroot_opzioni[] = {
    {"userspec", 0, V::richiesto}, {"groups", 0, V::richiesto}, {"skip-chdir", 0, V::nessuno},
};
// Used with avvolgeUno: in `chroot /mnt rm x` the /mnt is skipped and rm is the program, whose
// paths are then under the new root.
constexpr Specifica sChroot{chroot_opzioni, {}, false};

// The options that name a namespace take a file only when attached (--net=/run/x), so in `unshare
// -n rm x` the program is rm. -R, -w, -S and -G instead use the next word, and reading them as
// flags would make a directory or an id look like the program.
constexpr Opzione unshare_opzioni[] = {
    {"mount", 'm', V::attaccato},   {"uts", 'u', V::attaccato},    {"ipc", 'i', V::attaccato},
    {"net", 'n', V::attaccato},     {"pid", 'p', V::attaccato},    {"user", 'U', V::attaccato},
    {"cgroup", 'C', V::attaccato},  {"time", 'T', V::attaccato},   {"fork", 'f', V::nessuno},
    {"map-root-user", 'r', V::nessuno}, {"map-current-user", 'c', V::nessuno}, {"kill-child", 0, V::attaccato},
    {"mount-proc", 0, V::attaccato}, {"propagation", 0, V::richiesto}, {"setgroups", 0, V::richiesto},
    {"root", 'R', V::richiesto},    {"wd", 'w', V::richiesto},     {"setuid", 'S', V::richiesto},
    {"setgid", 'G', V::richiesto},  {"map-user", 0, V::richiesto}, {"map-group", 0, V::richiesto},
    {"map-auto", 0, V::nessuno},    {"monotonic", 0, V::richiesto}, {"boottime", 0, V::richiesto},
};
// Options end at the program, with no operand before it.
constexpr Specifica sUnshare{unshare_opzioni, {}, false};

// -n is a flag here, not a number as in nice; the number of seconds is -w's. --command takes shell
// code.
constexpr Opzione flock_opzioni[] = {
    {"shared", 's', V::nessuno},   {"exclusive", 'x', V::nessuno}, {"unlock", 'u', V::nessuno},
    {"nonblock", 'n', V::nessuno}, {"close", 'o', V::nessuno},     {"no-fork", 'F', V::nessuno},
    {"verbose", 0, V::nessuno},    {"timeout", 'w', V::richiesto}, {"conflict-exit-code", 'E', V::richiesto},
    {"command", 'c', V::richiesto},
};
// The entry skips one operand, the lock file: in `flock -w 5 /tmp/l rm x` the 5 is -w's, /tmp/l is
// skipped and rm is the program.
constexpr Specifica sFlock{flock_opzioni, {}, false};

// -d takes a value only when attached, so in `watch -d ls` the program is ls; -n and -q use the
// next word.
constexpr Opzione watch_opzioni[] = {
    {"interval", 'n', V::richiesto}, {"differences", 'd', V::attaccato}, {"chgexit", 'g', V::nessuno},
    {"no-title", 't', V::nessuno},   {"beep", 'b', V::nessuno},          {"errexit", 'e', V::nessuno},
    {"color", 'c', V::nessuno},      {"exec", 'x', V::nessuno},          {"precise", 'p', V::nessuno},
    {"no-wrap", 'w', V::nessuno},    {"equexit", 'q', V::richiesto},
};
// Options end at the command. watch passes the words to a shell as one line unless --exec is
// given, so `watch 'ls; rm x'` holds shell code in one word.
constexpr Specifica sWatch{watch_opzioni, {}, false};

// The four log options are marked as written. -o is a limit of size, not an output file, and -f
// flushes the output, while --force is a name of its own with no letter. -t takes its file only
// when attached.
constexpr Opzione script_opzioni[] = {
    {"command", 'c', V::richiesto},  {"append", 'a', V::nessuno},       {"return", 'e', V::nessuno},
    {"flush", 'f', V::nessuno},      {"quiet", 'q', V::nessuno},        {"timing", 't', V::attaccato},
    {"log-timing", 'T', V::richiesto, true}, {"log-in", 'I', V::richiesto, true}, {"log-out", 'O', V::richiesto, true},
    {"log-io", 'B', V::richiesto, true}, {"logging-format", 'm', V::richiesto}, {"echo", 'E', V::richiesto},
    {"output-limit", 'o', V::richiesto}, {"force", 0, V::nessuno},
};
// The operand of script is the file that it records into, not a program; what runs is the value of
// --command, named in the entry.
constexpr Specifica sScript{script_opzioni, {}, false};

// The scheduling policies are flags, and the priority is an operand: with `chrt -f 10 rm x`, -f
// takes nothing and 10 is the operand that avvolgeUno skips. Only the three deadline times take a
// value.
constexpr Opzione chrt_opzioni[] = {
    {"batch", 'b', V::nessuno},    {"deadline", 'd', V::nessuno},   {"fifo", 'f', V::nessuno},
    {"idle", 'i', V::nessuno},     {"other", 'o', V::nessuno},      {"rr", 'r', V::nessuno},
    {"reset-on-fork", 'R', V::nessuno}, {"all-tasks", 'a', V::nessuno}, {"max", 'm', V::nessuno},
    {"pid", 'p', V::nessuno},      {"verbose", 'v', V::nessuno},    {"sched-runtime", 'T', V::richiesto},
    {"sched-period", 'P', V::richiesto}, {"sched-deadline", 'D', V::richiesto},
};
// Stops at the first operand, the priority; the program after it keeps its own options.
constexpr Specifica sChrt{chrt_opzioni, {}, false};

// -c is a flag although a list follows it: the list takes the place of the mask as the first
// operand. In `taskset -c 0-3 rm x`, if -c took 0-3, avvolgeUno would skip `rm` and take x for the
// program.
constexpr Opzione taskset_opzioni[] = {
    {"cpu-list", 'c', V::nessuno}, {"all-tasks", 'a', V::nessuno}, {"pid", 'p', V::nessuno},
};
// The options end at the mask or the list, the operand skipped before the program.
constexpr Specifica sTaskset{taskset_opzioni, {}, false};

// -t takes seconds and -w a pid; the other letters are flags, so in `caffeinate -t 60 rm x` the
// program is rm.
constexpr Opzione caffeinate_opzioni[] = {
    {"", 'w', V::richiesto}, {"", 't', V::richiesto}, {"", 'd', V::nessuno},
    {"", 'i', V::nessuno},   {"", 'm', V::nessuno},   {"", 's', V::nessuno}, {"", 'u', V::nessuno},
};
// Letters only, ending at the program.
constexpr Specifica sCaffeinate{caffeinate_opzioni, {}, false, false};

// Values only after "=": in `firejail --private rm x` the word after the option is already the
// program, while in --private=/tmp/d the directory is part of the option.
constexpr Opzione firejail_opzioni[] = {
    {"profile", 0, V::attaccato}, {"private", 0, V::attaccato}, {"whitelist", 0, V::attaccato},
    {"blacklist", 0, V::attaccato}, {"read-only", 0, V::attaccato}, {"net", 0, V::attaccato},
    {"noprofile", 0, V::nessuno}, {"quiet", 0, V::nessuno},
};
// Options end at the program, and the names must be whole.
constexpr Specifica sFirejail{firejail_opzioni, {}, false, false};

// -p takes a unit's property here, while -P and -t are flags. The timer options (--on-active,
// --on-calendar and the others) take a time and put off the run, and that time must not be read as
// the program.
constexpr Opzione systemd_run_opzioni[] = {
    {"unit", 'u', V::richiesto},         {"property", 'p', V::richiesto},    {"description", 0, V::richiesto},
    {"slice", 0, V::richiesto},          {"setenv", 'E', V::richiesto},      {"uid", 0, V::richiesto},
    {"gid", 0, V::richiesto},            {"nice", 0, V::richiesto},          {"working-directory", 0, V::richiesto},
    {"same-dir", 'd', V::nessuno},       {"on-active", 0, V::richiesto},     {"on-boot", 0, V::richiesto},
    {"on-startup", 0, V::richiesto},     {"on-unit-active", 0, V::richiesto}, {"on-unit-inactive", 0, V::richiesto},
    {"on-calendar", 0, V::richiesto},    {"on-timezone-change", 0, V::nessuno}, {"on-clock-change", 0, V::nessuno},
    {"timer-property", 0, V::richiesto}, {"path-property", 0, V::richiesto}, {"socket-property", 0, V::richiesto},
    {"machine", 'M', V::richiesto},      {"host", 'H', V::richiesto},        {"user", 0, V::nessuno},
    {"system", 0, V::nessuno},           {"scope", 0, V::nessuno},           {"pty", 't', V::nessuno},
    {"pipe", 'P', V::nessuno},           {"quiet", 'q', V::nessuno},         {"collect", 'G', V::nessuno},
    {"shell", 'S', V::nessuno},          {"wait", 0, V::nessuno},            {"remain-after-exit", 'r', V::nessuno},
    {"service-type", 0, V::richiesto},   {"no-block", 0, V::nessuno},        {"no-ask-password", 0, V::nessuno},
};
// In `systemd-run --user -p Nice=5 rm x` the options end at rm, which is the program that the unit
// starts.
constexpr Specifica sSystemdRun{systemd_run_opzioni, {}, false};

// The file of -o is marked as written, and so is --output, a separate entry with no common name.
// -e and -E take an expression and a variable, which would otherwise be read as the program. -p
// attaches to a process already running, so it names no program; both entries list it for that
// case.
constexpr Opzione strace_opzioni[] = {
    {"", 'p', V::richiesto}, {"", 'o', V::richiesto, true}, {"", 'e', V::richiesto},
    {"", 's', V::richiesto}, {"", 'u', V::richiesto},       {"", 'E', V::richiesto},
    {"", 'P', V::richiesto}, {"", 'I', V::richiesto},       {"", 'a', V::richiesto},
    {"", 'X', V::richiesto}, {"", 'b', V::richiesto},       {"output", 0, V::richiesto, true},
    {"attach", 0, V::richiesto}, {"", 'f', V::nessuno},     {"", 'c', V::nessuno},
    {"", 'C', V::nessuno},   {"", 'T', V::nessuno},         {"", 't', V::nessuno},
    {"", 'y', V::nessuno},   {"", 'v', V::nessuno},         {"", 'q', V::nessuno},
};
// Used for strace and ltrace. Options end at the traced program, so in `strace -f rm -f x` the
// second -f is rm's.
constexpr Specifica sStrace{strace_opzioni, {}, false};

// ssh: the first operand is the host, the words after it the command its shell runs there.
constexpr Opzione ssh_opzioni[] = {
    {"", 'B', V::richiesto}, {"", 'b', V::richiesto}, {"", 'c', V::richiesto}, {"", 'D', V::richiesto},
    {"", 'E', V::richiesto}, {"", 'e', V::richiesto}, {"", 'F', V::richiesto}, {"", 'I', V::richiesto},
    {"", 'i', V::richiesto}, {"", 'J', V::richiesto}, {"", 'L', V::richiesto}, {"", 'l', V::richiesto},
    {"", 'm', V::richiesto}, {"", 'O', V::richiesto}, {"", 'o', V::richiesto}, {"", 'P', V::richiesto},
    {"", 'p', V::richiesto}, {"", 'Q', V::richiesto}, {"", 'R', V::richiesto}, {"", 'S', V::richiesto},
    {"", 'W', V::richiesto}, {"", 'w', V::richiesto}, {"", '4', V::nessuno},  {"", '6', V::nessuno},
    {"", 'A', V::nessuno},   {"", 'a', V::nessuno},   {"", 'C', V::nessuno},  {"", 'f', V::nessuno},
    {"", 'G', V::nessuno},   {"", 'g', V::nessuno},   {"", 'K', V::nessuno},  {"", 'k', V::nessuno},
    {"", 'M', V::nessuno},   {"", 'N', V::nessuno},   {"", 'n', V::nessuno},  {"", 'q', V::nessuno},
    {"", 's', V::nessuno},   {"", 'T', V::nessuno},   {"", 't', V::nessuno},  {"", 'V', V::nessuno},
    {"", 'v', V::nessuno},   {"", 'X', V::nessuno},   {"", 'x', V::nessuno},  {"", 'Y', V::nessuno},
    {"", 'y', V::nessuno},
};
// Options end at the host: in `ssh -p 22 host rm -rf x` the 22 is -p's, `host` is the first
// operand, and -rf goes with the remote command. There are no long names.
constexpr Specifica sSsh{ssh_opzioni, {}, false, false};

// gdb: long options with one dash; the values are commands, files and pids, no files it writes.
constexpr Opzione gdb_opzioni[] = {
    {"ex", 0, V::richiesto},      {"iex", 0, V::richiesto},        {"eval-command", 0, V::richiesto},
    {"init-eval-command", 0, V::richiesto}, {"x", 0, V::richiesto}, {"ix", 0, V::richiesto},
    {"command", 0, V::richiesto}, {"init-command", 0, V::richiesto}, {"p", 0, V::richiesto},
    {"pid", 0, V::richiesto},     {"cd", 0, V::richiesto},         {"d", 0, V::richiesto},
    {"directory", 0, V::richiesto}, {"s", 0, V::richiesto},        {"symbols", 0, V::richiesto},
    {"e", 0, V::richiesto},       {"exec", 0, V::richiesto},       {"se", 0, V::richiesto},
    {"c", 0, V::richiesto},       {"core", 0, V::richiesto},       {"tty", 0, V::richiesto},
    {"D", 0, V::richiesto},       {"data-directory", 0, V::richiesto}, {"l", 0, V::richiesto},
    {"b", 0, V::richiesto},
};
// The last flag reads `-ex` as one name, not as -e with the value x. That is why even the
// one-letter options are in the table as long names. Options may follow the program's file, so the
// first flag is on.
constexpr Specifica sGdb{gdb_opzioni, {}, true, false, false, true};

// sshpass runs the ssh (or other program) after its own options.
constexpr Opzione sshpass_opzioni[] = {
    {"", 'p', V::richiesto}, {"", 'f', V::richiesto}, {"", 'd', V::richiesto}, {"", 'P', V::richiesto},
    {"", 'e', V::attaccato}, {"", 'v', V::nessuno},
};
// Options end at the program, as for the other wrappers: `sshpass -f chiave ssh host ls` leads to
// ssh, which is then read through its own entry. -e takes only an attached value, so the word
// after it is the program.
constexpr Specifica sSshpass{sshpass_opzioni, {}, false, false};

// at and batch: -f names the file of code; -l, -r, -d and -c list, remove or show jobs.
constexpr Opzione at_opzioni[] = {
    {"", 'q', V::richiesto}, {"", 'f', V::richiesto}, {"", 't', V::richiesto}, {"", 'V', V::nessuno},
    {"", 'm', V::nessuno},   {"", 'M', V::nessuno},   {"", 'l', V::nessuno},   {"", 'r', V::nessuno},
    {"", 'd', V::nessuno},   {"", 'c', V::nessuno},   {"", 'b', V::nessuno},   {"", 'v', V::nessuno},
};
// Options and the words of the time may be mixed, as in `at now -f lavoro.sh`, so the first flag
// is on and -f is still found after `now`.
constexpr Specifica sAt{at_opzioni, {}, true, false};

// The terminal multiplexers: options first, the first operand ends them. tmux's -c is shell
// code, -f, -L, -S and -T name things; its operands are tmux commands. screen's own -X and -Q
// send the operands as one screen command. dtach and abduco start with their mode, whose value
// is the socket or session (-c, -A, -n, -N); -e and -r take a value; the operands are the command.
constexpr auto tmux_opzioni = lettereConValore("cfLST");
// In `tmux -L s new-session -d 'make'` -L takes s and `new-session` ends tmux's options, so -d
// goes with the tmux command. The letters are in a named constant because the specification only
// views the table, which has to outlive it.
constexpr Specifica sTmux{tmux_opzioni, {}, false, false};
// -X and -Q are left out on purpose of the letters with a value: they are flags, and the words
// after them stay operands. In `screen -S s -X stuff 'ls'` S takes s, and the operands are `stuff`
// and `ls`.
constexpr auto screen_opzioni = lettereConValore("cehpSTst");
// The first operand is the program to start, or the screen command with -X or -Q, and ends the
// options.
constexpr Specifica sScreen{screen_opzioni, {}, false, false};
// The mode takes the socket as its value: in `dtach -n /tmp/s make` -n takes /tmp/s, so the
// command starts at make. A mode missing from these letters would leave the socket as the first
// word of the command.
constexpr auto sessione_opzioni = lettereConValore("cAnNer");
// Used for dtach and abduco, whose letters are merged in one table; their command keeps its own
// options.
constexpr Specifica sSessione{sessione_opzioni, {}, false, false};

constexpr Opzione npx_opzioni[] = {
    {"package", 'p', V::richiesto}, {"call", 'c', V::richiesto}, {"yes", 'y', V::nessuno},
    {"no", 0, V::nessuno},          {"quiet", 'q', V::nessuno},
};
// Options end at the first operand: in `npx -y rimraf -y dist` the first -y is npx's, the second
// rimraf's. With --package the package to fetch is in the option; the value of --call is shell
// code, and the entry names that option.
constexpr Specifica sNpx{npx_opzioni, {}, false};

// ---- the entries -----------------------------------------------------------------------------------

constexpr Involucro avvolge{};
// One operand comes before the program: the duration for timeout, the priority for chrt, the mask
// for taskset, the new root for chroot. A wrapper with none uses the default settings.
constexpr Involucro avvolgeUno{1};

// Each entry has, by position, the name, the class, the option table, the wrapper settings and the
// effect function; an empty {} fills the fourth place when only the fifth is needed. The order is
// free, as perNome sorts the entries, but a name may occur once. Programs with the same options
// share a specification, so a change to one table reaches all of them: sGrep serves four names.
// Strings in the wrapper settings must match canonical option names in the entry's table.
constexpr Voce tabella[] = {
    // readers
    {"cat", C::lettore}, {"tac", C::lettore}, {"nl", C::lettore}, {"less", C::lettore},
    {"more", C::lettore}, {"most", C::lettore}, {"head", C::lettore}, {"tail", C::lettore},
    {"grep", C::lettore, &sGrep, {}, effettoGrep}, {"egrep", C::lettore, &sGrep, {}, effettoGrep},
    {"fgrep", C::lettore, &sGrep, {}, effettoGrep}, {"zgrep", C::lettore, &sGrep, {}, effettoGrep},
    {"rg", C::lettore, &sRg, {}, effettoGrep}, {"ag", C::lettore, nullptr, {}, effettoGrep},
    {"ack", C::lettore, nullptr, {}, effettoGrep}, {"wc", C::lettore},
    {"ls", C::lettore}, {"dir", C::lettore}, {"tree", C::lettore}, {"exa", C::lettore},
    {"eza", C::lettore}, {"stat", C::lettore}, {"file", C::lettore}, {"diff", C::lettore},
    {"diff3", C::lettore}, {"cmp", C::lettore}, {"comm", C::lettore}, {"md5sum", C::lettore},
    {"sha1sum", C::lettore}, {"sha224sum", C::lettore}, {"sha256sum", C::lettore}, {"sha384sum", C::lettore},
    {"sha512sum", C::lettore}, {"b2sum", C::lettore}, {"cksum", C::lettore}, {"sum", C::lettore},
    {"jq", C::lettore}, {"yq", C::lettore}, {"bat", C::lettore}, {"batcat", C::lettore},
    {"od", C::lettore}, {"xxd", C::lettore}, {"hexdump", C::lettore}, {"strings", C::lettore},
    {"readlink", C::lettore}, {"realpath", C::lettore}, {"du", C::lettore}, {"df", C::lettore},
    {"cd", C::lettore}, {"pushd", C::lettore}, {"source", C::lettore}, {".", C::lettore},
    {"sort", C::lettore, &sSort}, {"find", C::lettore, &sFind, {}, effettoFind},
    {"fd", C::lettore}, {"fdfind", C::lettore}, {"column", C::lettore}, {"lsof", C::lettore},
    {"wl-copy", C::lettore}, {"xclip", C::lettore}, {"pbcopy", C::lettore},
    {"git", C::controlloVersione, &sGit, {}, effettoGit},
    // words that are no files the program opens
    {"echo", C::nessuno}, {"printf", C::nessuno}, {"test", C::nessuno}, {"[", C::nessuno},
    {"[[", C::nessuno}, {"true", C::nessuno}, {"false", C::nessuno}, {":", C::nessuno},
    {"popd", C::nessuno}, {"pwd", C::nessuno}, {"sleep", C::nessuno}, {"date", C::nessuno},
    {"which", C::nessuno}, {"whereis", C::nessuno}, {"type", C::nessuno}, {"basename", C::nessuno},
    {"dirname", C::nessuno}, {"export", C::nessuno}, {"declare", C::nessuno}, {"typeset", C::nessuno},
    {"local", C::nessuno}, {"readonly", C::nessuno}, {"unset", C::nessuno}, {"set", C::nessuno},
    {"shift", C::nessuno}, {"return", C::nessuno}, {"exit", C::nessuno}, {"wait", C::nessuno},
    {"read", C::nessuno}, {"let", C::nessuno}, {"hash", C::nessuno}, {"alias", C::nessuno},
    {"unalias", C::nessuno}, {"seq", C::nessuno}, {"yes", C::nessuno}, {"id", C::nessuno},
    {"whoami", C::nessuno}, {"uname", C::nessuno}, {"hostname", C::nessuno}, {"tput", C::nessuno},
    {"clear", C::nessuno},
    // deleters, copiers (their destination is written), in-place editors with -i
    {"rm", C::cancellatore, &sRm}, {"rmdir", C::cancellatore}, {"unlink", C::cancellatore},
    {"srm", C::cancellatore}, {"shred", C::cancellatore, &sShred}, {"trash", C::cancellatore},
    {"trash-put", C::cancellatore}, {"gio-trash", C::cancellatore}, {"rimraf", C::cancellatore},
    {"del", C::cancellatore}, {"rename", C::cancellatore, &sRename, {}, effettoRename},
    {"truncate", C::troncatore, &sTruncate, {}, effettoTruncate}, {"tee", C::troncatore, &sTee, {}, effettoTee},
    {"chmod", C::scrittore, &sChmod, {}, effettoChmod}, {"chown", C::scrittore, &sChmod, {}, effettoChown},
    {"chgrp", C::scrittore, &sChmod, {}, effettoChown},
    {"cp", C::copiatore, &sCp}, {"mv", C::copiatore, &sCp}, {"rsync", C::copiatore, &sRsync, {}, effettoRsync},
    {"ditto", C::copiatore}, {"install", C::copiatore}, {"ln", C::copiatore, &sLn}, {"scp", C::copiatore},
    {"link", C::copiatore},
    {"sed", C::sulPosto, &sSed}, {"gsed", C::sulPosto, &sSed}, {"perl", C::sulPosto},
    {"dd", C::scrittore, &sDd, {}, effettoDd},
    // downloaders: addresses, and the files their options name
    {"curl", C::nessuno, &sCurl, {}, effettoCurl}, {"wget", C::nessuno, &sWget, {}, effettoWget},
    // archives
    {"tar", C::archiviatore, &sTar, {}, effettoTar}, {"bsdtar", C::archiviatore, &sTar, {}, effettoTar},
    {"unzip", C::archiviatore}, {"zip", C::archiviatore}, {"7z", C::archiviatore}, {"7za", C::archiviatore},
    // wrappers: the program they run comes after their own options
    {"sudo", C::involucro, &sSudo, {0, false, true, false, {}, false, " --list --validate --reset-timestamp --remove-timestamp --version "}},
    {"doas", C::involucro, &sDoas, {0, false, true}},
    {"run0", C::involucro, &sRun0},
    {"pkexec", C::involucro, &sPkexec},
    {"su", C::involucro, &sSu, {1, false, false, false, "command", true}},
    {"runuser", C::involucro, &sRunuser, {0, false, false, false, "command", false, {}, "user"}},
    {"env", C::involucro, &sEnv, {0, false, true}},
    {"nice", C::involucro, &sNice},
    {"ionice", C::involucro, &sIonice},
    {"timeout", C::involucro, &sTimeout, avvolgeUno},
    {"stdbuf", C::involucro, &sStdbuf},
    {"time", C::involucro, &sTime},
    {"exec", C::involucro, &sExec},
    {"command", C::involucro, &sCommand, {0, false, false, false, {}, false, " -v -V "}},
    {"builtin", C::involucro, &sSoloPosix},
    {"nohup", C::involucro, &sSoloPosix},
    {"setsid", C::involucro, &sSetsid},
    {"chronic", C::involucro, &sSoloPosix},
    {"unbuffer", C::involucro, &sSoloPosix},
    {"eatmydata", C::involucro, &sSoloPosix},
    {"fakeroot", C::involucro, &sSoloPosix},
    {"caffeinate", C::involucro, &sCaffeinate},
    {"chrt", C::involucro, &sChrt, avvolgeUno},
    {"taskset", C::involucro, &sTaskset, avvolgeUno},
    {"flock", C::involucro, &sFlock, {1, false, false, false, "command"}},
    {"chroot", C::involucro, &sChroot, avvolgeUno},
    {"unshare", C::involucro, &sUnshare},
    {"xargs", C::involucro, &sXargs, {0, true}, effettoXargs},
    {"parallel", C::involucro, &sParallel, {0, true}, effettoXargs},
    {"watch", C::involucro, &sWatch, {0, false, false, true}},
    {"script", C::involucro, &sScript, {0, false, false, false, "command", true}},
    {"firejail", C::involucro, &sFirejail},
    {"systemd-run", C::involucro, &sSystemdRun},
    // one program with many names
    {"busybox", C::multiuso, &sSoloPosix},
    {"toybox", C::multiuso, &sSoloPosix},
    {"coreutils", C::multiuso, &sCoreutils, {0, false, false, false, {}, false, {}, {}, false, "coreutils-prog"}},
    {"shx", C::multiuso, &sSoloPosix},
    // package runners: the package named first is fetched and run
    {"npx", C::eseguiPacchetti, &sNpx, {0, false, false, false, "call", false, {}, {}, true}},
    {"bunx", C::eseguiPacchetti, &sSoloPosix, {0, false, false, false, {}, false, {}, {}, true}},
    {"pnpx", C::eseguiPacchetti, &sSoloPosix, {0, false, false, false, {}, false, {}, {}, true}},
    {"uvx", C::eseguiPacchetti, &sSoloPosix, {0, false, false, false, {}, false, {}, {}, true}},
    // shells and interpreters
    {"sh", C::shell}, {"bash", C::shell}, {"dash", C::shell}, {"zsh", C::shell}, {"ksh", C::shell},
    {"mksh", C::shell}, {"ash", C::shell}, {"rbash", C::shell}, {"fish", C::shell}, {"csh", C::shell},
    {"tcsh", C::shell}, {"yash", C::shell}, {"posh", C::shell}, {"lksh", C::shell}, {"pdksh", C::shell},
    {"eval", C::shell},
    {"python", C::interprete}, {"ruby", C::interprete}, {"node", C::interprete}, {"deno", C::interprete},
    {"php", C::interprete}, {"lua", C::interprete}, {"Rscript", C::interprete}, {"pwsh", C::interprete},
    {"tclsh", C::interprete}, {"osascript", C::interprete}, {"awk", C::interprete}, {"gawk", C::interprete},
    {"mawk", C::interprete}, {"jshell", C::interprete},
    {"bun", C::interprete, &sBun},
    // programs that run code written in files they read
    {"make", C::esecutore}, {"just", C::esecutore}, {"task", C::esecutore},
    {"npm", C::gestore, &sNpm}, {"pnpm", C::esecutore, &sPnpm}, {"yarn", C::esecutore, &sYarn},
    {"cargo", C::esecutore, &sCargo},
    {"pip", C::gestore, &sPip},
    {"docker", C::gestore, &sDocker}, {"podman", C::gestore, &sDocker},
    {"kubectl", C::gestore, &sKubectl},
    {"systemctl", C::servizi, &sSystemctl}, {"service", C::servizi},
    // typing and clicking for the user, attaching to processes, running later
    // (and programs that act on other programs' windows: they can answer a window too)
    {"xdotool", C::sintetizzatore}, {"ydotool", C::sintetizzatore}, {"ydotoold", C::sintetizzatore},
    {"wtype", C::sintetizzatore}, {"dotool", C::sintetizzatore}, {"dotoolc", C::sintetizzatore},
    {"xte", C::sintetizzatore}, {"xvkbd", C::sintetizzatore}, {"xmacroplay", C::sintetizzatore},
    {"xmacroplay-keys", C::sintetizzatore}, {"wlrctl", C::sintetizzatore}, {"kdotool", C::sintetizzatore},
    {"xdo", C::sintetizzatore}, {"evemu-event", C::sintetizzatore}, {"evemu-play", C::sintetizzatore},
    {"autokey-run", C::sintetizzatore}, {"wmctrl", C::sintetizzatore}, {"xkill", C::sintetizzatore},
    {"actiona", C::sintetizzatore}, {"sikulix", C::sintetizzatore}, {"keyboard-simulator", C::sintetizzatore},
    {"gdb", C::debugger, &sGdb, {}, effettoGdb}, {"gdb-multiarch", C::debugger, &sGdb, {}, effettoGdb}, {"lldb", C::debugger}, {"gdbserver", C::debugger},
    {"gcore", C::debugger}, {"reptyr", C::debugger}, {"perf", C::debugger}, {"trace-cmd", C::debugger},
    {"bpftrace", C::debugger}, {"pstack", C::debugger}, {"gstack", C::debugger}, {"eu-stack", C::debugger},
    {"criu", C::debugger}, {"scanmem", C::debugger}, {"py-spy", C::debugger}, {"pyrasite", C::debugger},
    {"memfetch", C::debugger},
    {"strace", C::debugger, &sStrace, {0, false, false, false, {}, false, " -p --attach ", {}, true}},
    {"ltrace", C::debugger, &sStrace, {0, false, false, false, {}, false, " -p ", {}, true}},
    {"at", C::differito, &sAt, {}, effettoAt}, {"batch", C::differito, &sAt, {}, effettoAt},
    // shell code run in another place: a multiplexer's window or keys typed into it, another machine
    {"ssh", C::altrove, &sSsh, {}, effettoSsh},
    {"sshpass", C::involucro, &sSshpass},
    {"tmux", C::altrove, &sTmux, {}, effettoTmux}, {"byobu", C::altrove, &sTmux, {}, effettoTmux},
    {"screen", C::altrove, &sScreen, {}, effettoScreen},
    {"dtach", C::altrove, &sSessione, {}, effettoSessione}, {"abduco", C::altrove, &sSessione, {}, effettoSessione},
    // editors that can run as scripts
    {"vim", C::editor}, {"vi", C::editor}, {"nvim", C::editor}, {"ex", C::editor},
    {"ed", C::editor}, {"emacs", C::editor},
};

// A copy of the table sorted by name, made while compiling: the function is called on the spot,
// and a constexpr result means that nothing is computed or allocated when the program starts. This
// is the table that voci hands out.
constexpr auto perNome = [] {
    // The size comes from the table itself, so adding an entry needs no count changed.
    std::array<Voce, std::size(tabella)> a{};
    // The table is constant, so it is sorted in a copy.
    std::copy(std::begin(tabella), std::end(tabella), a.begin());
    // Names are compared byte by byte, so signs, digits and capitals come before the small
    // letters: ".", "7z", "7za", ":", "Rscript", "[", "[[", "abduco". A search by name that relies
    // on the order has to compare in the same way.
    std::sort(a.begin(), a.end(), [](const Voce& x, const Voce& y) { return x.nome < y.nome; });
    return a;
}();

// Relies on perNome being sorted: equal names are then neighbours, and one pass over the pairs
// finds them. A second entry for "rm" would stand next to the first and make this false.
constexpr bool nomiDistinti() {
    // Starts from 1 because each step looks back at the entry before; the last pair is compared at
    // size() - 1.
    for (size_t i = 1; i < perNome.size(); ++i)
        if (perNome[i - 1].nome == perNome[i].nome) return false;
    return true;
}
// A repeated name stops the build: with two entries for one name, a lookup could find either, and
// the sort does not keep their order.
static_assert(nomiDistinti(), "a program listed twice in the catalogue");

} // namespace

// The only way into this table from outside the unnamed namespace. The view is of a constant that
// lives as long as the program, as do the specifications its entries point to, so a caller may
// keep it.
std::span<const Voce> voci() { return perNome; }

} // namespace Programmi::Interno
