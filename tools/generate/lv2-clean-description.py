#!/usr/bin/env python3
"""Makes the LV2 bundle's description pass the reference validator (lv2_validate).

The framework's LV2 wrapper (JUCE 7.0.5) writes a few statements that the LV2 vocabulary
does not allow. Hosts see the same plug-in before and after this step (lv2info prints the
same, jalv lists the same controls and presets, the framework's own LV2 host the same
parameters): statements are added so that what hosts read is declared the way the
vocabulary asks, and only two misplaced duplicates go.

  dsp.ttl   Choices and switches are parameters (patch messages), and the wrapper marks
            them with lv2:portProperty lv2:enumeration / lv2:toggled, a property whose
            domain is lv2:Port. Hosts built on the framework read exactly these statements
            on the parameter (that is how they show a choice's labels and a switch as a
            switch), so they stay, and the parameter is also declared an lv2:Port with the
            one lv2:symbol and the lv2:name that every port has: the symbol hosts already
            derive from its URI, the name its label.
            The plug-in carries doap:maintainer and doap:release, which describe a
            doap:Project: the plug-in is declared one.
  ui.ttl    The editor lists ui:noUserResize (a feature) as extension data and
            opts:interface (extension data) as an optional feature; each is also in its
            right list, so the misplaced copy goes.
  manifest.ttl
            A preset's state keys (the program number) are properties of the plug-in's
            own that no vocabulary describes: each gets a description, in dsp.ttl beside
            the parameters (a new statement in manifest.ttl, which hosts read first,
            would change the order in which lilv lists the ports' types).

Idempotent: a description that is already clean is left as it is.

    lv2-clean-description.py BUNDLE_DIR
"""
import os
import re
import sys

RDF = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#'
RDFS = 'http://www.w3.org/2000/01/rdf-schema#'
OWL = 'http://www.w3.org/2002/07/owl#'
UI = 'http://lv2plug.in/ns/extensions/ui#'
OPTS = 'http://lv2plug.in/ns/ext/options#'

# Terms the vocabulary defines as a feature only, or as extension data only.
FEATURES_ONLY = {UI + 'noUserResize', UI + 'fixedSize'}
EXTENSION_DATA_ONLY = {OPTS + 'interface'}

STRING = r'"((?:[^"\\]|\\.)*)"'
TERM = r'(?:<[^>\s]*>|[A-Za-z][\w-]*:[\w.-]*\w|[A-Za-z][\w-]*:)'


def prefixes(text):
    return dict(re.findall(r'^@prefix\s+([\w-]*):\s*<([^>]*)>\s*\.', text, re.M))


def expand(term, names):
    if term.startswith('<'):
        return term[1:-1]
    prefix, local = term.split(':', 1)
    return names.get(prefix, prefix + ':') + local


def paragraphs(text):
    # The wrapper writes one statement per paragraph.
    return text.split('\n\n')


def lilv_symbol(uri):
    """The symbol a host derives for a parameter without one: the URI's last segment,
    with every character a symbol may not hold replaced by '_'."""
    if '#' in uri:
        tail = uri.rsplit('#', 1)[1]
    else:
        tail = re.sub(r'^[a-z][a-z0-9+.-]*://[^/]*', '', uri).rsplit('/', 1)[-1]
    return ''.join(c if c.isascii() and (c.isalpha() or c == '_' or (i > 0 and c.isdigit())) else '_'
                   for i, c in enumerate(tail)) or '_'


def declare_parameter_ports(block, names):
    """A parameter that carries lv2:portProperty becomes an lv2:Port as well."""
    head = re.match(r'(' + TERM + r')\n\ta lv2:Parameter\b([^;]*);', block)
    if not head or 'lv2:portProperty' not in block or re.search(r'\blv2:Port\b', head.group(2)):
        return block
    label = re.search(r'rdfs:label\s+' + STRING, block)
    if not label:
        return block
    uri = expand(head.group(1), names)
    declared = '\ta lv2:Parameter%s, lv2:Port ;' % head.group(2)
    if not re.search(r'\blv2:symbol\b', block):
        declared += '\n\tlv2:symbol "%s" ;' % lilv_symbol(uri)
    if not re.search(r'\blv2:name\b', block):
        declared += '\n\tlv2:name "%s" ;' % label.group(1)
    return block[:head.start(0)] + head.group(1) + '\n' + declared + block[head.end(0):]


def declare_project(block):
    """The plug-in that carries DOAP project properties is a doap:Project."""
    if not re.search(r'\bdoap:(maintainer|release)\b', block):
        return block
    kinds = re.search(r'\n\ta ([^;]*?)(\s*;)', block)
    if not kinds or re.search(r'\bdoap:Project\b', kinds.group(1)):
        return block
    return block[:kinds.end(1)] + ' , doap:Project' + block[kinds.end(1):]


def drop_from_lists(text, names):
    """Removes misplaced terms from lv2:extensionData and the feature lists."""
    rejected = {'lv2:extensionData': FEATURES_ONLY,
                'lv2:optionalFeature': EXTENSION_DATA_ONLY,
                'lv2:requiredFeature': EXTENSION_DATA_ONLY}

    def rewrite(match):
        predicate, space, objects = match.group(1), match.group(2), match.group(3)
        items = re.findall(TERM, objects)
        kept = [t for t in items if expand(t, names) not in rejected[predicate]]
        if len(kept) == len(items) or not kept:
            return match.group(0)
        separator = re.search(r'\s*,\s*', objects).group(0)
        return predicate + space + separator.join(kept)

    term_list = TERM + r'(?:\s*,\s*' + TERM + r')*'
    return re.sub(r'(lv2:extensionData|lv2:optionalFeature|lv2:requiredFeature)(\s+)(' + term_list + ')',
                  rewrite, text)


def describe_state_keys(dsp, manifest):
    """Describes each key of a preset's state (in manifest.ttl) that no file describes,
    as a datatype property beside the plug-in's parameters (in dsp.ttl)."""
    keys = {}
    for body in re.findall(r'state:state\s*\[(.*?)\]', manifest, re.S):
        for key, datatype in re.findall(r'<([^>]+)>\s+"[^"]*"\^\^(\S+?)\s*[;\]]', body + ';'):
            keys.setdefault(key, expand(datatype, prefixes(manifest)))
    additions = []
    for key, datatype in keys.items():
        if any(re.search(r'^<%s>\s' % re.escape(key), text, re.M) for text in (dsp, manifest)):
            continue
        additions.append('<%s>\n'
                         '\ta rdf:Property , owl:DatatypeProperty ;\n'
                         '\trdfs:label "%s" ;\n'
                         '\trdfs:comment "A value the plug-in keeps in a preset\'s state." ;\n'
                         '\trdfs:range <%s> .\n' % (key, re.split(r'[#:/]', key)[-1].lower(), datatype))
    if not additions:
        return dsp
    names = prefixes(dsp)
    missing = [(p, uri) for p, uri in (('owl', OWL), ('rdf', RDF), ('rdfs', RDFS)) if names.get(p) != uri]
    if missing:
        declared = list(re.finditer(r'^@prefix[^\n]*\n', dsp, re.M))
        at = declared[-1].end() if declared else 0
        dsp = dsp[:at] + ''.join('@prefix %-6s <%s> .\n' % (p + ':', uri) for p, uri in missing) + dsp[at:]
    return dsp.rstrip('\n') + '\n\n' + '\n'.join(additions)


def clean_dsp(text):
    names = prefixes(text)
    text = '\n\n'.join(declare_project(declare_parameter_ports(b, names)) for b in paragraphs(text))
    return drop_from_lists(text, names)


def clean_bundle(files):
    """files: the text of each of the bundle's files by name; returns the cleaned texts."""
    files = dict(files)
    if 'dsp.ttl' in files:
        files['dsp.ttl'] = clean_dsp(files['dsp.ttl'])
        files['dsp.ttl'] = describe_state_keys(files['dsp.ttl'], files.get('manifest.ttl', ''))
    if 'ui.ttl' in files:
        files['ui.ttl'] = drop_from_lists(files['ui.ttl'], prefixes(files['ui.ttl']))
    return files


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    bundle = sys.argv[1]
    if not os.path.isfile(os.path.join(bundle, 'manifest.ttl')):
        sys.exit('lv2-clean-description.py: no LV2 bundle at %s' % bundle)
    files = {}
    for name in ('manifest.ttl', 'dsp.ttl', 'ui.ttl'):
        path = os.path.join(bundle, name)
        if os.path.isfile(path):
            with open(path, encoding='utf-8') as f:
                files[name] = f.read()
    for name, text in clean_bundle(files).items():
        if text != files[name]:
            with open(os.path.join(bundle, name), 'w', encoding='utf-8') as f:
                f.write(text)


if __name__ == '__main__':
    main()
