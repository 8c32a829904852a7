#pragma once
// Our widgets' own accessible interfaces, handed to the toolkit once, after its
// application exists. The toolkit makes an interface only when something asks for it.
namespace zepral {

void installAccessibleFactory();

} // namespace zepral
