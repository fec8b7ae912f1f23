/*
 * Turns the command line into StandinOptions, or into a text that says what is wrong with it.
 * parse() goes through the arguments once, splits off inline values, fetches separate ones and has
 * the object list and the name checked by helpers. The first problem ends the parsing, so a caller
 * gets either complete options or one message.
 */
#include "StandinOptions.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

namespace cmachine::standin
{
namespace
{
// The same range as in RendererState, which throws for numbers outside it; the two have to be
// changed together.
constexpr int firstObject = 1;
constexpr int lastObject = 128;
// One DNS label: the instance name travels as a label of the service name.
constexpr std::size_t maxInstanceNameLength = 63;

std::optional<int> objectNumber (const std::string& text)
{
    // The checks keep std::stoi from throwing: it gets one to three digits, so it neither lacks a
    // number nor overflows. They also refuse signs and blanks, which std::stoi would accept.
    if (text.empty() || text.size() > 3 || ! std::all_of (text.begin(), text.end(), [] (char c) { return std::isdigit (static_cast<unsigned char> (c)) != 0; }))
        return std::nullopt;

    const auto number = std::stoi (text);
    return number >= firstObject && number <= lastObject ? std::optional<int> (number) : std::nullopt;
}

/** "1,3,5-7" as its object numbers, or the problem with it. */
std::variant<std::vector<int>, std::string> parseObjectList (const std::string& text)
{
    // The set sorts the numbers and drops duplicates, so "3,1,3" and "1-3,2" give 1, 3 and 1, 2,
    // 3.
    std::set<int> objects;
    std::size_t start = 0;

    // The "or equal" lets an empty last item be seen: "1," has size 2, and start is 2 after the
    // first item, so the empty rest is refused. For "1" start becomes 2 with size 1, and the loop
    // ends. An empty text is refused in the same way.
    while (start <= text.size())
    {
        // find() returns npos for the last item, which min() turns into the end of the text.
        const auto end = std::min (text.find (',', start), text.size());
        const auto item = text.substr (start, end - start);
        const auto dash = item.find ('-');
        // Without a dash, substr() takes the whole item and the range has one number. "5-7" gives
        // 5 and 7, while "1-2-3" fails because its second part "2-3" is not all digits.
        const auto first = objectNumber (item.substr (0, dash));
        const auto last = dash == std::string::npos ? first : objectNumber (item.substr (dash + 1));

        if (! first || ! last || *last < *first)
            return "\"" + item + "\" in --animate is not an object number from 1 to 128 or a range such as 3-5";

        for (int number = *first; number <= *last; ++number)
            objects.insert (number);

        start = end + 1;
    }

    return std::vector<int> (objects.begin(), objects.end());
}

std::optional<std::string> instanceNameProblem (const std::string& name)
{
    if (name.empty() || name.size() > maxInstanceNameLength)
        return "the name must have 1 to 63 characters";

    // Both bounds are needed because char may be signed or not: a byte above 127 is either
    // negative and fails the first test, or large and fails the second. Names with accented
    // letters in UTF-8 are therefore refused.
    if (! std::all_of (name.begin(), name.end(), [] (char c) { return c > ' ' && c < 127 && c != '.'; }))
        return "the name may hold printable characters other than blanks and dots only";

    return std::nullopt;
}

/** Splits "--option=value" into its two parts; other arguments stay whole. */
std::pair<std::string, std::optional<std::string>> splitInlineValue (const std::string& argument)
{
    const auto equals = argument.find ('=');

    // Only long options are split, so "-n=x" stays whole and is later reported as unknown.
    if (argument.rfind ("--", 0) != 0 || equals == std::string::npos)
        return { argument, std::nullopt };

    // Cuts at the first equals sign: "--name=a=b" gives the value "a=b", and "--name=" gives an
    // empty value, which the name check refuses.
    return { argument.substr (0, equals), argument.substr (equals + 1) };
}
} // namespace

std::variant<StandinOptions, std::string> StandinOptions::parse (const std::vector<std::string>& arguments)
{
    StandinOptions options;

    for (std::size_t index = 0; index < arguments.size(); ++index)
    {
        const auto [name, inlineValue] = splitInlineValue (arguments[index]);
        const bool takesValue = name == "-a" || name == "--animate" || name == "-n" || name == "--name";

        // Catches "--quiet=1". An unknown long option with a value, such as "--foo=1", also ends
        // here and not at the unknown option below.
        if (inlineValue && ! takesValue)
            return "option " + name + " takes no value";

        std::string value;

        if (takesValue)
        {
            // An inline value needs no further argument, so "--name=x" may stand last while
            // "--name" alone may not.
            if (! inlineValue && index + 1 >= arguments.size())
                return "option " + name + " needs a value";

            // Moving the index on keeps the value from being read as an option of its own. It is
            // taken as it stands, even with a leading dash: "--name -q" sets the name "-q".
            value = inlineValue ? *inlineValue : arguments[++index];
        }

        if (name == "-q" || name == "--quiet")
        {
            options.quiet = true;
        }
        else if (name == "-h" || name == "--help")
        {
            // Parsing goes on after this, so a wrong argument after --help still gives its
            // problem.
            options.showHelp = true;
        }
        else if (name == "-a" || name == "--animate")
        {
            auto objects = parseObjectList (value);

            if (const auto* problem = std::get_if<std::string> (&objects))
                return *problem;

            // Replaces the list of an earlier --animate and does not add to it; the last one
            // counts, as with --name.
            options.animatedObjects = std::get<std::vector<int>> (std::move (objects));
        }
        else if (name == "-n" || name == "--name")
        {
            if (const auto problem = instanceNameProblem (value))
                return "--name \"" + value + "\": " + *problem;

            options.instanceName = value;
        }
        else
        {
            return (name.rfind ('-', 0) == 0 ? "unknown option " : "unexpected argument ") + name;
        }
    }

    return options;
}

std::string StandinOptions::usage (const std::string& programName)
{
    // Ports, service type and object range are written out here, so this text has to be changed
    // along with the constants in RendererStandin, ServiceAnnouncer and RendererState.
    return "usage: " + programName + " [--quiet] [--animate OBJECTS] [--name NAME]\n"
                                     "\n"
                                     "Stands in for the Corvanth-Ruvirev renderer: advertises itself on the local\n"
                                     "network as _cmremote._udp.local. so that plug-ins find it, receives their OSC\n"
                                     "messages on UDP port 5341, keeps the state of objects 1 to 128 and answers\n"
                                     "to port 5342 of each plug-in host.\n"
                                     "\n"
                                     "  -q, --quiet            show a table of every object's current values,\n"
                                     "                         refreshed in place, instead of each message\n"
                                     "  -a, --animate OBJECTS  move these objects on a slow circle, e.g. 1 or 1,3-5\n"
                                     "  -n, --name NAME        the name to advertise (default: this machine's name)\n"
                                     "  -h, --help             show this text\n"
                                     "\n"
                                     "Every plug-in host on the network adopts the stand-in as its renderer:\n"
                                     "do not run it on a network where a real renderer is in use.\n"
                                     "Ctrl-C stops it.\n";
}
} // namespace cmachine::standin
